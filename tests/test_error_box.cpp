/*
 * Checks two halves of error reporting: box_text as a plain function over a table of messages, and
 * MessageBoxSink by opening a real modal box. Since nobody is there to click, a repeating timer
 * looks for the active box, copies its title, text, icon and button count into locals, and accepts
 * it. The comparisons run after show_error has returned, on those copies rather than on the
 * widget.
 */
#include "ui/error_box.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

using namespace qor;

class TestErrorBox : public QObject {
    Q_OBJECT
private slots:
    void full_stop_rule_data();
    void full_stop_rule();
    void error_box_looks_right();
};

// A stop is added after a letter or digit, Cyrillic letters included, so "error 5" becomes "error
// 5.". Text ending in a stop, a closing parenthesis or a quote is left alone, and an empty message
// stays empty.
void TestErrorBox::full_stop_rule_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Stream read error"
                            << "Stream read error.";
    QTest::newRow("already a stop") << "Done."
                                    << "Done.";
    QTest::newRow("closing paren") << "No access (group lp)"
                                   << "No access (group lp)";
    QTest::newRow("quote") << "'x' is bad'"
                           << "'x' is bad'";
    QTest::newRow("digit") << "error 5"
                           << "error 5.";
    QTest::newRow("Cyrillic") << "ошибка"
                              << "ошибка.";
    QTest::newRow("empty") << ""
                           << "";
}

void TestErrorBox::full_stop_rule() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(box_text(message), shown);
}

void TestErrorBox::error_box_looks_right() {
    MessageBoxSink box;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    bool timers_ran = false;
    QTimer ticker;
    int ticks = 0;
    // Counts timer events delivered while the box is open, to prove that a modal box does not hold
    // up the program's other timers.
    connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);
    // Looks for the active box from 200 ms on; should it never become active, the watchdog
    // closes whatever box is open, so that the test fails at once instead of hanging.
    QElapsedTimer open_for;
    open_for.start();
    bool gave_up = false;
    QTimer closer;
    connect(&closer, &QTimer::timeout, [&] {
        auto* mb = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!mb && open_for.elapsed() > 5000) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* other = qobject_cast<QMessageBox*>(w); other && other->isVisible())
                    other->reject();
            gave_up = true;
        }
        if (!mb || open_for.elapsed() < 200)
            return;
        title = mb->windowTitle();
        text = mb->text();
        icon = mb->icon();
        buttons = int(mb->buttons().size());
        // At 5 ms a tick, 200 ms allow about 40 ticks, so more than 5 leaves room for a slow
        // machine.
        timers_ran = ticks > 5;
        mb->accept();
    });
    // Must be running before show_error, because the closer is what dismisses the box.
    closer.start(20);
    box.show_error("Bitmap image is not valid");
    closer.stop();
    QVERIFY2(!gave_up, "the error box never became the active modal window");
    QCOMPARE(title, "тест QOR-cnc");
    QCOMPARE(text, "Bitmap image is not valid.");
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons, 1);
    QVERIFY(timers_ran);
}

QTEST_MAIN(TestErrorBox)
#include "test_error_box.moc"
