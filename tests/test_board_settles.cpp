// The board window at rest: after a jump to another step, whichever way it came, its layout is
// worked out once and the GUI thread goes quiet; the list's rows, the suspects' wrapped text
// and the window's fit never re-lay one another.

#include "board_pair.h"
#include "diagnosis/guide.h"
#include "session/session_file.h"
#include "ui/board_view.h"
#include "ui/tform1.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

using namespace qor;

namespace {

struct Pair : fixtures::BoardPair {
    Pair() : BoardPair(false) {}
};

// The calling thread's CPU time so far, in ms.
double thread_cpu_ms() {
    rusage use{};
    getrusage(RUSAGE_THREAD, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 +
           double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e3;
}

// The share of a core the GUI thread takes over the next two seconds of its event loop.
// A settled window still answers the 10 ms poll; under the sanitizers each tick costs several
// times more, while a layout that re-lays itself still takes most of a core.
#ifdef QOR_SANITIZED
constexpr double kQuiet = 0.30;
#else
constexpr double kQuiet = 0.10;
#endif

double busy_over_two_seconds() {
    QElapsedTimer wall;
    wall.start();
    const double cpu = thread_cpu_ms();
    QTest::qWait(2000);
    return (thread_cpu_ms() - cpu) / double(wall.elapsed());
}

} // namespace

class TestBoardSettles : public QObject {
    Q_OBJECT
private slots:
    void quiet_after_a_jump_data();
    void quiet_after_a_jump();
};

void TestBoardSettles::quiet_after_a_jump_data() {
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QString>("jump");
    for (const QSize screen : {QSize(1024, 768), QSize(1366, 768)}) {
        const QString at = QStringLiteral("%1x%2, ").arg(screen.width()).arg(screen.height());
        for (const char* jump : {"Ctrl+N", "Page Up, Page Down", "Ctrl+T", "session opened"})
            QTest::newRow(qPrintable(at + jump)) << screen << QString::fromLatin1(jump);
    }
}

// Placed for the screen, with the mouse resting on the check list, the window follows the
// guide by keyboard: a motor as expected, the next not, and Ctrl+N takes the guide's next
// point at another step, suspects showing. Then the jump under test, and two quiet seconds.
void TestBoardSettles::quiet_after_a_jump() {
    QFETCH(QSize, screen);
    QFETCH(QString, jump);
    Pair w;
    w.view.fit_to_screen(QRect(QPoint(0, 0), screen), QRect(0, 0, 520, 680), QMargins());
    w.view.show();
    w.view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.view));
    QWidget* rows = w.view.check_list()->viewport();
    QTest::mouseClick(rows, Qt::LeftButton, {}, QPoint(60, 16));
    QTest::mouseMove(rows, QPoint(60, 16));
    QTRY_VERIFY_WITH_TIMEOUT(w.view.proposals() > 0, fixtures::kGuideWaitMs);

    // A key where the focus is; after a reading, the guide's answer to it.
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, mods);
        if (key != Qt::Key_Plus && key != Qt::Key_Asterisk)
            return;
        const diagnosis::Proposal next = diagnosis::propose(w.view.session(), w.view.step());
        QCOMPARE(next.kind, diagnosis::Proposal::Kind::Next);
        QTRY_VERIFY_WITH_TIMEOUT(
            w.view.suspects()->toPlainText().contains(
                QStringLiteral("(%1)").arg(QString::fromStdString(next.point->id()))),
            fixtures::kGuideWaitMs);
    };
    press(Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(w.view.step(), kJogStep);
    press(Qt::Key_Plus);
    press(Qt::Key_N, Qt::ControlModifier);
    press(Qt::Key_Asterisk);
    const int target = diagnosis::propose(w.view.session(), w.view.step()).point->step;
    QVERIFY(target != kJogStep);
    press(Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(w.view.step(), target);
    QVERIFY(w.view.suspects()->toPlainText().contains(QStringLiteral("Подозрения")));

    if (jump == QLatin1String("Page Up, Page Down")) {
        press(Qt::Key_PageUp);
        press(Qt::Key_PageDown);
        QCOMPARE(w.view.step(), target);
    } else if (jump == QLatin1String("Ctrl+T")) {
        // Each point the step decides but does not name given a row, the list grown long.
        const int before = w.view.check_list()->rowCount();
        while (w.view.other_points_box()->count() > 1)
            w.view.add_other_point(w.view.other_points_box()->itemData(1).toString().toStdString());
        QVERIFY(w.view.check_list()->rowCount() > before + 4);
    } else if (jump == QLatin1String("session opened")) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bench.json"));
        session::save_session(path, w.view.session());
        w.view.bench().open(path.toStdString());
        QCOMPARE(w.view.step(), target);
    }
    const double busy = busy_over_two_seconds();
    QVERIFY2(busy < kQuiet,
             qPrintable(QStringLiteral("%1 % of a core").arg(busy * 100, 0, 'f', 1)));
}

QTEST_MAIN(TestBoardSettles)
#include "test_board_settles.moc"
