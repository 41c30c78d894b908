// "Открыть…": the list of kept sessions the board window shows, and the one picked from it.

#include "board_pair.h"
#include "fixtures.h"
#include "session/keeper.h"
#include "session/session_file.h"
#include "ui/board_view.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace qor;
using Pair = fixtures::BoardPair;

class TestSessionList : public QObject {
    Q_OBJECT
private slots:
    void kept_sessions_listed();
};

// "Открыть…" lists the kept sessions, the last written first, each saying what it is; the ones
// that cannot be opened (this window's, an unreadable file) are greyed, the first that can is
// chosen, and the one picked goes on.
void TestSessionList::kept_sessions_listed() {
    fixtures::DataHome home;
    QDir().mkpath(home.sessions());
    const QDateTime now = QDateTime::currentDateTime();
    // Sets the modification time by hand, since the list orders sessions by when they were
    // written. All three files are made within moments of each other here, so without it their
    // order would be left to chance. ReadWrite keeps the bytes just written; WriteOnly alone would
    // empty the file.
    auto kept = [&](const QString& name, const QByteArray& bytes, int minutes_ago) {
        const QString path = home.sessions() + QLatin1Char('/') + name;
        fixtures::write_file(path, bytes);
        QFile f(path);
        f.open(QIODevice::ReadWrite);
        f.setFileTime(now.addSecs(-60 * minutes_ago), QFile::FileModificationTime);
    };
    diagnosis::SessionRecord a;
    a.started = "2026-12-01T09:30:00";
    a.board = "A";
    a.closed = true;
    a.set({1, "LPT:2", diagnosis::Value::of(4.9), {}});
    kept("2026-12-01_09-30-00.json", session::session_json(a), 30);
    kept("2026-12-02_09-30-00.json", "{not a session", 20);
    // The copy brings along A's reading at step 1, so the one added at step 3 makes the two that
    // row 1 counts.
    diagnosis::SessionRecord b = a;
    b.started = "2026-12-03T09:30:00";
    b.board = "B";
    b.closed = false;
    b.set({3, "LPT:4", diagnosis::Value::of(4.9), {}});
    kept("2026-12-03_09-30-00.json", session::session_json(b), 10);
    session::Keeper keeper;
    Pair w;
    w.view.keep_with(keeper);
    w.form.BoardAction->trigger();
    QTest::keyClicks(w.view.entry(0), QStringLiteral("4,9"));
    // Flushed before the list is opened, so that this window's own session is there with its one
    // reading.
    keeper.flush();
    QStringList rows;
    QList<bool> enabled;
    int current = -1;
    // Queued before the click because the dialog is modal: the click does not return until the
    // dialog closes, and this runs inside the dialog's own event loop.
    QTimer::singleShot(0, &w.view, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        QVERIFY(dialog);
        auto* list = dialog->findChild<QAbstractItemView*>();
        QVERIFY(list && list->model());
        const QAbstractItemModel& m = *list->model();
        for (int r = 0; r < m.rowCount(); ++r) {
            rows << m.index(r, 0).data().toString();
            enabled << bool(m.flags(m.index(r, 0)) & Qt::ItemIsEnabled);
        }
        // Read before the selection is moved to row 3, or the row chosen by default would be lost.
        current = list->currentIndex().row();
        list->setCurrentIndex(m.index(3, 0));
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Открыть"))
                button->click();
    });
    QTest::mouseClick(w.view.open_button(), Qt::LeftButton);
    QCOMPARE(rows.size(), 4);
    QVERIFY2(rows[0].startsWith(QStringLiteral("плата без названия, ")) &&
                 rows[0].endsWith(QStringLiteral(", 1 показание — открыт сейчас")),
             qPrintable(rows[0]));
    QCOMPARE(rows[1], QStringLiteral("плата «B», 03.12.2026 09:30, 2 показания"));
    QCOMPARE(rows[2], QStringLiteral("2026-12-02_09-30-00.json: не читается"));
    QCOMPARE(rows[3], QStringLiteral("плата «A», 01.12.2026 09:30, 1 показание — закрыт"));
    QCOMPARE(enabled, (QList<bool>{false, true, false, true}));
    QCOMPARE(current, 1);
    QVERIFY(w.errors.messages.isEmpty());
    // "A" proves that the picked row 3 was opened; the row chosen by default holds board B.
    QCOMPARE(w.view.board_name()->text(), QStringLiteral("A"));
}

// The widgets and the modal dialog need a full QApplication, which this macro creates.
QTEST_MAIN(TestSessionList)
#include "test_session_list.moc"
