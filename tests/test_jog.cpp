/*
 * Drives the jog sequencer tick by tick against a port in memory and compares the bytes written to
 * 0x378, in order. The timer is only a flag: a jog sets it, the tests call tick() by hand, and the
 * sequencer clears it when the run ends. Expected bytes are computed by whole_run or spelled out.
 * Stage and phase outlive a run, so several tests press twice on one Rig to see where the second
 * run starts.
 */
#include "jog/jog.h"
#include "port/address.h"
#include "port/memory_port.h"

#include <QtTest>

using namespace qor;

using Bytes = std::vector<std::uint8_t>;

namespace {

class FakeTimer : public TimerSwitch {
public:
    void set_enabled(bool on) override { running = on; }
    bool enabled() const override { return running; }
    bool running = false;
};

struct Rig {
    MemoryPort io;
    std::string box = "888";
    // The lambda reads box at call time, so a test can change it in mid-run. It holds this: a
    // copied Rig would go on reading the original's box.
    Port port{io, [this] { return box; }};
    FakeTimer timer;
    JogSequencer jog{port, timer};

    // Ticks while the timer runs, at most limit times; returns the ticks made.
    int run(int limit = 1000) {
        int n = 0;
        // The limit keeps a run that never switches the timer off from hanging the test; run()
        // would then return 1000 instead of 201.
        while (timer.running && n < limit) {
            jog.tick();
            ++n;
        }
        return n;
    }
    Bytes writes() const { return io.writes_to(0x378); }
};

Bytes slice(const Bytes& b, std::ptrdiff_t from, std::ptrdiff_t count) {
    return Bytes(b.begin() + from, b.begin() + from + count);
}

// A whole run that starts at stage 1 with the given phase index (0..3 for coils 1,2,4,8):
// three writes per step, the middle one with the enable bit, and the stop's 0 before the
// 201st write.
Bytes whole_run(int bit, int dir, int start_phase) {
    Bytes out;
    for (int t = 0; t < 201; ++t) {
        const int step = t / 3;
        // A C++ remainder keeps the sign, hence the + 4: one step back from phase 0 is -1 % 4 =
        // -1, then 3, which is coil 8.
        const int phase = ((start_phase + dir * step) % 4 + 4) % 4;
        const int pattern = 1 << phase;
        // The last tick adds two bytes, so 201 ticks make 202 writes. From phase 0, step 66 is
        // coil 4 in either direction, and the run ends 4, 20, 0, 4.
        if (t == 200)
            out.push_back(0);
        out.push_back(std::uint8_t(t % 3 == 1 ? pattern + bit : pattern));
    }
    return out;
}

} // namespace

class TestJog : public QObject {
    Q_OBJECT
private slots:
    void whole_runs_data();
    void whole_runs();
    void first_run_forward_x();
    void back_right_after_forward();
    void press_during_run_data();
    void press_during_run();
    void x_then_y_share_the_phase();
    void spindle();
    void broken_box_during_run();
    void stop_data();
    void stop();
    void stop_with_broken_box();
};

void TestJog::whole_runs_data() {
    QTest::addColumn<int>("axis");
    QTest::addColumn<int>("bit");
    QTest::addColumn<int>("dir");
    QTest::newRow("X back") << int(Axis::X) << 16 << -1;
    QTest::newRow("X fwd") << int(Axis::X) << 16 << 1;
    QTest::newRow("Y back") << int(Axis::Y) << 32 << -1;
    QTest::newRow("Y fwd") << int(Axis::Y) << 32 << 1;
    QTest::newRow("Z back") << int(Axis::Z) << 64 << -1;
    QTest::newRow("Z fwd") << int(Axis::Z) << 64 << 1;
}

void TestJog::whole_runs() {
    QFETCH(int, axis);
    QFETCH(int, bit);
    QFETCH(int, dir);
    Rig r;
    r.jog.jog(Axis(axis), Direction(dir));
    QCOMPARE(r.jog.jog_bit(), bit);
    QCOMPARE(r.jog.jog_dir(), dir);
    QVERIFY(r.timer.running);
    QCOMPARE(r.run(), 201);
    QVERIFY(r.writes() == whole_run(bit, dir, 0));
    QCOMPARE(r.jog.jog_stage(), 1);
    // 67 moves from coil 1: forward ends on coil 8 (phase 4), backward on coil 2 (phase 2).
    QCOMPARE(r.jog.jog_phase(), dir > 0 ? 4 : 2);
}

void TestJog::first_run_forward_x() {
    Rig r;
    r.jog.jog(Axis::X, Direction::Forward);
    r.run();
    const Bytes w = r.writes();
    QCOMPARE(w.size(), std::size_t(202));
    QVERIFY(slice(w, 0, 13) == (Bytes{1, 17, 1, 2, 18, 2, 4, 20, 4, 8, 24, 8, 1}));
    QVERIFY(slice(w, 198, 4) == (Bytes{4, 20, 0, 4}));
    QVERIFY(!r.timer.running);
    QCOMPARE(r.jog.jog_stage(), 1);
    QCOMPARE(r.jog.jog_phase(), 4);
    QCOMPARE(r.jog.jog_ticks(), 201);
}

void TestJog::back_right_after_forward() {
    Rig r;
    r.jog.jog(Axis::X, Direction::Forward);
    r.run();
    r.io.clear_log();
    r.jog.jog(Axis::X, Direction::Back);
    QCOMPARE(r.run(), 201);
    const Bytes w = r.writes();
    QVERIFY(slice(w, 0, 13) == (Bytes{8, 24, 8, 4, 20, 4, 2, 18, 2, 1, 17, 1, 8}));
    // whole_run counts phases from 0, jog_phase() from 1: the forward run left 4, so 3 is passed.
    // 67 moves back give 3 - 67 = -64, index 0, read as phase 1.
    QVERIFY(w == whole_run(16, -1, 3));
    QCOMPARE(r.jog.jog_phase(), 1);
}

void TestJog::press_during_run_data() {
    QTest::addColumn<int>("ticks_before");
    QTest::addColumn<int>("stage_after");
    QTest::addColumn<bool>("enable_left_high");
    QTest::newRow("at stage 2") << 1 << 2 << false;
    QTest::newRow("at stage 3") << 2 << 3 << true;
}

void TestJog::press_during_run() {
    QFETCH(int, ticks_before);
    QFETCH(int, stage_after);
    QFETCH(bool, enable_left_high);
    Rig r;
    r.jog.jog(Axis::X, Direction::Forward);
    for (int i = 0; i < ticks_before; ++i)
        r.jog.tick();
    QCOMPARE(r.jog.jog_stage(), stage_after);
    // A new press restarts the tick count but keeps stage and phase. As 201 is a multiple of 3,
    // the run ends at the stage where it began.
    r.jog.jog(Axis::Y, Direction::Forward); // Y forward, mid-step
    QCOMPARE(r.jog.jog_ticks(), 0);
    QCOMPARE(r.run(), 201);
    const Bytes w = r.writes();
    const int last = w.back();
    QCOMPARE(int(w[w.size() - 2]), 0);
    // Pressed at stage 2, the run makes its last write at stage 1, without the enable bit. Pressed
    // at stage 3, it makes it at stage 2, and 32 stays on the port after the timer is off.
    QCOMPARE(bool(last & 32), enable_left_high);
    QCOMPARE(r.jog.jog_stage(), stage_after);
    const int phase_before_end = r.jog.jog_phase();
    // The next run starts and ends at the same stage.
    r.io.clear_log();
    r.jog.jog(Axis::X, Direction::Forward);
    QCOMPARE(r.run(), 201);
    QCOMPARE(r.jog.jog_stage(), stage_after);
    const Bytes next = r.writes();
    constexpr int coil_of_phase[] = {0, 1, 2, 4, 8};
    const int pattern = coil_of_phase[phase_before_end];
    // A run that begins at stage 2 raises the enable bit in its very first write, and it is
    // already the new axis's bit, 16 for X.
    QCOMPARE(int(next.front()), stage_after == 2 ? pattern + 16 : pattern);
}

void TestJog::x_then_y_share_the_phase() {
    Rig r;
    r.jog.jog(Axis::X, Direction::Forward);
    r.run();
    r.io.clear_log();
    r.jog.jog(Axis::Y, Direction::Forward);
    r.run();
    // Y starts where X left the shared phase: coil 8, not Y latch's own last coil.
    QVERIFY(slice(r.writes(), 0, 6) == (Bytes{8, 40, 8, 1, 33, 1}));
}

void TestJog::spindle() {
    Rig r;
    r.jog.set_spindle(true);
    r.jog.set_spindle(false);
    QVERIFY(r.writes() == (Bytes{128, 0}));
    r.jog.set_spindle(true);
    r.jog.jog(Axis::X, Direction::Forward);
    r.jog.tick();
    QCOMPARE(r.io.value_at(0x378), 1); // a jog write drops the spindle line
    // Each write replaces the whole byte, so 128 wipes the coil pattern too, until the next tick
    // writes stage 2: 1 + 16 = 17.
    r.jog.set_spindle(true);
    QCOMPARE(r.io.value_at(0x378), 128);
    r.jog.tick();
    QCOMPARE(r.io.value_at(0x378), 17);
}

void TestJog::broken_box_during_run() {
    Rig r;
    r.jog.jog(Axis::X, Direction::Forward);
    for (int i = 0; i < 199; ++i)
        r.jog.tick();
    const int stage = r.jog.jog_stage(), phase = r.jog.jog_phase();
    r.box = "";
    r.io.clear_log();
    for (int i = 0; i < 5; ++i)
        QVERIFY_THROWS_EXCEPTION(ConversionError, r.jog.tick());
    // A tick is counted even when its write fails: 199 + 5 = 204, while stage and phase stand
    // still. The count is then past 201, so the end must be recognised beyond that number too, or
    // the tick after the repair would not stop the run.
    QCOMPARE(r.jog.jog_ticks(), 204);
    QCOMPARE(r.jog.jog_stage(), stage);
    QCOMPARE(r.jog.jog_phase(), phase);
    QVERIFY(r.timer.running); // the stop was never written
    QVERIFY(r.io.log().empty());
    r.box = "888";
    r.jog.tick();
    QVERIFY(!r.timer.running);
    QVERIFY(r.writes() == (Bytes{0, 20}));
}

// A stop ends the run as its tick 201 would: 0, the timer off, then that tick's stage write.
void TestJog::stop_data() {
    QTest::addColumn<int>("ticks_before"); // -1: no run under way
    QTest::addColumn<Bytes>("written");    // by the stop
    QTest::addColumn<int>("stage_after");
    QTest::addColumn<int>("phase_after");
    QTest::newRow("idle") << -1 << Bytes{} << 1 << 1;
    QTest::newRow("before the first tick") << 0 << Bytes{0, 1} << 2 << 1;
    QTest::newRow("at stage 2, enable left high") << 4 << Bytes{0, 18} << 3 << 2;
    // The write comes before the move: coil 2 goes out once more, then the phase turns from 2 to
    // 3.
    QTest::newRow("at stage 3, phase moves") << 5 << Bytes{0, 2} << 1 << 3;
    QTest::newRow("last tick but one") << 200 << Bytes{0, 4} << 1 << 4;
}

void TestJog::stop() {
    QFETCH(int, ticks_before);
    QFETCH(Bytes, written);
    QFETCH(int, stage_after);
    QFETCH(int, phase_after);
    Rig r;
    if (ticks_before >= 0)
        r.jog.jog(Axis::X, Direction::Forward);
    for (int i = 0; i < ticks_before; ++i)
        r.jog.tick();
    r.io.clear_log();
    r.jog.stop();
    QVERIFY(r.writes() == written);
    QVERIFY(!r.timer.running);
    QCOMPARE(r.jog.jog_stage(), stage_after);
    QCOMPARE(r.jog.jog_phase(), phase_after);
    r.jog.stop(); // a second stop finds nothing to stop
    QVERIFY(r.writes() == written);
}

void TestJog::stop_with_broken_box() {
    Rig r;
    r.jog.jog(Axis::X, Direction::Forward);
    r.jog.tick();
    r.box = "x";
    r.io.clear_log();
    QVERIFY_THROWS_EXCEPTION(ConversionError, r.jog.stop());
    QVERIFY(r.timer.running); // the next tick retries the stop
    r.box = "888";
    r.jog.tick();
    QVERIFY(!r.timer.running);
    // The failed stop is not forgotten: the next tick, far short of 201, ends the run with 0 and
    // the pending stage 2 write, 1 + 16 = 17.
    QVERIFY(r.writes() == (Bytes{0, 17}));
}

QTEST_APPLESS_MAIN(TestJog)
#include "test_jog.moc"
