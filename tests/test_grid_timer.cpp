#include "timer/grid_timer.h"

#include <QElapsedTimer>
#include <QtTest>

#include <ctime>
#include <sys/resource.h>

using namespace qor;

class TestGridTimer : public QObject {
    Q_OBJECT
private slots:
    void ticks_until_stopped();
    void late_loop_gets_one_tick_not_a_burst();
    void restart_moves_the_grid();
    void start_on_a_given_origin_data();
    void start_on_a_given_origin();
    void first_made_is_served_first();
    void no_timer_left();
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

// A restart re-arms the timer: the first tick comes a whole interval after it, not where
// the old grid would have put it.
void TestGridTimer::restart_moves_the_grid() {
    GridTimer t;
    // Long enough that a loaded machine's late return from the wait below cannot reach the
    // first tick of the old grid.
    t.setInterval(400);
    QElapsedTimer since_restart;
    qint64 first_tick = -1;
    connect(&t, &GridTimer::timeout, [&] {
        if (first_tick < 0)
            first_tick = since_restart.elapsed();
    });
    t.start();
    const qint64 first = t.origin_ns();
    QTest::qWait(60);
    QCOMPARE(first_tick, -1);
    since_restart.start();
    t.start();
    QVERIFY(t.origin_ns() > first);
    QTRY_VERIFY_WITH_TIMEOUT(first_tick >= 0, 5000);
    QVERIFY2(first_tick >= 395,
             qPrintable(QString("first tick %1 ms after the restart").arg(first_tick)));
    t.stop();
    QVERIFY(!t.isActive());
}

// A grid started on another timer's origin keeps its phase: its ticks fall on origin +
// k * interval, and grid points already past are neither fired at once nor counted as missed.
void TestGridTimer::start_on_a_given_origin_data() {
    QTest::addColumn<int>("origin_ms"); // relative to now
    QTest::addColumn<int>("first_ms");  // the first grid point still to come
    QTest::newRow("in the past, three points gone") << -620 << 180;
    QTest::newRow("now") << 0 << 400;
    QTest::newRow("in the future") << 100 << 300;
}

void TestGridTimer::start_on_a_given_origin() {
    QFETCH(int, origin_ms);
    QFETCH(int, first_ms);
    GridTimer t;
    t.setInterval(200 * (origin_ms == 0 ? 2 : 1));
    QElapsedTimer since;
    qint64 first_tick = -1;
    connect(&t, &GridTimer::timeout, [&] {
        if (first_tick < 0)
            first_tick = since.elapsed();
    });
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    since.start();
    const qint64 origin =
        qint64(now.tv_sec) * 1000000000 + now.tv_nsec + qint64(origin_ms) * 1000000;
    t.start_from(origin);
    QCOMPARE(t.origin_ns(), origin);
    QVERIFY(t.isActive());
    QTRY_VERIFY_WITH_TIMEOUT(first_tick >= 0, 5000);
    // Only a lower bound: a loaded machine may deliver late, never early.
    QVERIFY2(first_tick >= first_ms - 5,
             qPrintable(QString("first tick %1 ms after the start").arg(first_tick)));
    QCOMPARE(t.missed(), quint64(0));
    t.stop();
}

// Two timers due at once are served in the order they were made, however often the first was
// stopped and started since: the jog's ticks must not wait behind the poll.
void TestGridTimer::first_made_is_served_first() {
    GridTimer first, second;
    // Long, so that a loaded machine's pause between the two starts stays within one tick.
    first.setInterval(200);
    second.setInterval(200);
    QStringList order;
    connect(&first, &GridTimer::timeout, [&] { order << "first"; });
    connect(&second, &GridTimer::timeout, [&] { order << "second"; });
    second.start();
    first.stop();
    first.start_from(second.origin_ns());
    QElapsedTimer busy;
    busy.start();
    while (busy.elapsed() < 260) {
    } // both fall due while the loop is blocked
    QCoreApplication::processEvents();
    QCOMPARE(order, QStringList({"first", "second"}));
}

// Without a timer the program cannot run; the failure says why instead of aborting.
void TestGridTimer::no_timer_left() {
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit none = saved;
    none.rlim_cur = 0;
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &none), 0);
    std::exception_ptr failure;
    try {
        GridTimer t;
    } catch (...) {
        failure = std::current_exception();
    }
    // Read only once files can be opened again: the sanitizers' runtime needs them too.
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &saved), 0);
    QString message;
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        message = e.what();
    }
    QCOMPARE(message, "Cannot create a timer (timerfd_create): Too many open files");
}

QTEST_GUILESS_MAIN(TestGridTimer)
#include "test_grid_timer.moc"
