#include "jog/grid_timer.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace qor;

class TestGridTimer : public QObject {
    Q_OBJECT
private slots:
    void ticks_until_stopped();
    void late_loop_gets_one_tick_not_a_burst();
    void restart_moves_the_grid();
};

void TestGridTimer::ticks_until_stopped() {
    GridTimer t;
    t.setInterval(1);
    int ticks = 0;
    connect(&t, &GridTimer::timeout, [&] {
        if (++ticks == 5)
            t.stop();
    });
    t.start();
    QVERIFY(t.isActive());
    QTRY_VERIFY_WITH_TIMEOUT(!t.isActive(), 5000);
    QTest::qWait(20); // a stopped timer stays quiet
    QCOMPARE(ticks, 5);
}

void TestGridTimer::late_loop_gets_one_tick_not_a_burst() {
    GridTimer t;
    t.setInterval(1);
    int ticks = 0;
    connect(&t, &GridTimer::timeout, [&] { ++ticks; });
    t.start();
    QElapsedTimer busy;
    busy.start();
    while (busy.elapsed() < 30) {
    } // the loop is blocked while at least 29 grid points pass
    QCoreApplication::processEvents();
    QCOMPARE(ticks, 1);
    QVERIFY(t.missed() >= 28);
    t.stop();
}

void TestGridTimer::restart_moves_the_grid() {
    GridTimer t;
    t.setInterval(10);
    t.start();
    const qint64 first = t.origin_ns();
    QTest::qWait(2);
    t.start();
    QVERIFY(t.origin_ns() > first);
    t.stop();
    QVERIFY(!t.isActive());
}

QTEST_GUILESS_MAIN(TestGridTimer)
#include "test_grid_timer.moc"
