// The live drawing and the simulator give one answer: a motor the simulator says does not turn
// gets nowhere under a jog, one it says turns goes round; a transistor is green exactly where
// its label reads an open transistor's volts. Checked on every fault the simulator knows.

#include "board/bands.h"
#include "board/live_view.h"
#include "board/parts.h"
#include "jog/jog.h"
#include "port/simulated_board.h"

#include <QtTest>

using namespace qor;

namespace {

constexpr int kAddress = 0x378;

class FakeTimer : public TimerSwitch {
public:
    void set_enabled(bool on) override { running = on; }
    bool enabled() const override { return running; }
    bool running = false;
};

// A simulated board behind the port, walked to a step, jogged as the window jogs it.
struct Bench {
    explicit Bench(std::vector<board::Fault> faults) : io(std::move(faults)) {}
    SimulatedBoard io;
    Port port{io, [] { return std::string("888"); }};
    FakeTimer timer;
    JogSequencer jog{port, timer};

    const board::BoardLogic& board() const { return io.board(kAddress); }
    void enter(int step) {
        for (std::uint8_t b : board::step_writes(step))
            port.write_port(b);
    }
    // One whole jog run of a motor: how far it went, its rotor's lowest and highest place on
    // the way (from where it began) and how many steps it took either way.
    struct Run {
        int moved = 0, low = 0, high = 0, steps = 0;
    };
    Run run(Axis axis, Direction way) {
        const int start = board().motor(axis).position;
        Run r;
        jog.jog(axis, way);
        for (int n = 0; timer.running && n < 1000; ++n) {
            jog.tick();
            const int at = board().motor(axis).position - start;
            r.steps += std::abs(at - r.moved);
            r.moved = at;
            r.low = std::min(r.low, at);
            r.high = std::max(r.high, at);
        }
        return r;
    }
};

std::vector<std::vector<board::Fault>> every_board() {
    std::vector<std::vector<board::Fault>> out{{}};
    for (const board::Fault& f : board::fault_catalogue())
        out.push_back({f});
    return out;
}

QString name_of(const std::vector<board::Fault>& faults) {
    return faults.empty() ? QStringLiteral("good board")
                          : QString::fromStdString(faults.front().text());
}

// What a transistor's label says: an open one's reading, or not.
bool label_reads_open(QString label) {
    const QString open = QString::fromStdString(board::expected_short(board::Band::Open));
    if (label + QStringLiteral(" В") == open)
        return true;
    if (label.startsWith(QStringLiteral("≥")))
        return false;
    bool number = false;
    const double v = label.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&number);
    return number && v < 1.0;
}

} // namespace

class TestDrawingAgrees : public QObject {
    Q_OBJECT
private slots:
    void motors_get_nowhere_unless_they_turn();
    void a_dead_phase_jitters_in_place_data();
    void a_dead_phase_jitters_in_place();
    void transistor_colour_is_its_label();
    void labels_name_the_sessions_band_data();
    void labels_name_the_sessions_band();
};

// At step 15, as the technician jogs each motor one way and back: where the simulator says a
// motor turns, a run of 67 coils takes it at least 60 steps that way (the first few may go to
// bring the rotor round from where other runs left it); where it says no, the rotor ends at most
// two steps from where it began (a run the other way may take it from one place it twitches
// about to the next), however long the run.
void TestDrawingAgrees::motors_get_nowhere_unless_they_turn() {
    for (const auto& faults : every_board()) {
        Bench b(faults);
        for (int step = kFirstStep; step <= kLastStep; ++step)
            b.enter(step);
        for (Axis axis : kAllAxes)
            for (Direction way : {Direction::Forward, Direction::Back}) {
                const bool turns = b.board().simulator().turns(axis, way);
                const int moved = b.run(axis, way).moved;
                const QString what = QStringLiteral("%1: motor %2 %3, turns %4, moved %5")
                                         .arg(name_of(faults))
                                         .arg(board::axis_letter(axis))
                                         .arg(int(way))
                                         .arg(turns)
                                         .arg(moved);
                if (turns)
                    QVERIFY2(moved * int(way) >= 60 && moved * int(way) <= 67, qPrintable(what));
                else
                    QVERIFY2(std::abs(moved) <= 2, qPrintable(what));
            }
    }
}

void TestDrawingAgrees::a_dead_phase_jitters_in_place_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("transistor never opens") << "VT3@open";
    QTest::newRow("its base resistor open") << "R:VT2@open";
    QTest::newRow("a coil open") << "motor:X@open";
    QTest::newRow("phases swapped") << "phases:X@swapped";
}

// A dead or misplaced phase: the simulator says the motor does not turn either way, and all
// run long its rotor twitches back and forth within two steps, getting nowhere. (Two lines
// bridged put two coils on at once, which holds the rotor still.)
void TestDrawingAgrees::a_dead_phase_jitters_in_place() {
    QFETCH(QString, fault);
    Bench b({board::parse_fault(fault.toStdString())});
    for (int step = kFirstStep; step <= kLastStep; ++step)
        b.enter(step);
    for (Direction way : {Direction::Forward, Direction::Back, Direction::Forward}) {
        QVERIFY(!b.board().simulator().turns(Axis::X, way));
        const Bench::Run r = b.run(Axis::X, way);
        const QString what = QStringLiteral("moved %1, between %2 and %3, %4 steps")
                                 .arg(r.moved)
                                 .arg(r.low)
                                 .arg(r.high)
                                 .arg(r.steps);
        QVERIFY2(std::abs(r.moved) <= 2, qPrintable(what));
        QVERIFY2(r.high - r.low <= 2, qPrintable(what));
        QVERIFY2(r.steps >= 20, qPrintable(what));
    }
}

// Each transistor, at every step's state and at step 15 after each of a jog's first four coils
// (every coil of each motor in turn), on every board: drawn green exactly where the
// reading written beside it is an open transistor's.
void TestDrawingAgrees::transistor_colour_is_its_label() {
    std::vector<std::pair<std::string, QPoint>> transistors{{"KT972:EC", board::spindle_centre()}};
    for (Axis axis : kAllAxes)
        for (int t = 0; t < 4; ++t)
            transistors.push_back({"VT" + std::to_string(board::transistor_number(axis, t)) + ":EC",
                                   board::driver_centre(axis, t)});
    int green = 0;
    for (const auto& faults : every_board()) {
        Bench b(faults);
        const auto agree = [&](const QString& when) {
            const QImage art = board::draw_live(b.board(), board::kDefaultSupply, QString());
            const std::vector<board::PlacedReading> labels =
                board::place_readings(b.board(), board::kDefaultSupply);
            for (const auto& [id, centre] : transistors) {
                QString label;
                for (const board::PlacedReading& r : labels)
                    if (r.point->id == id)
                        label = r.text;
                QVERIFY(!label.isEmpty());
                // Right of the base bar, inside the body.
                const bool drawn_open =
                    art.pixelColor(centre + QPoint(4, 0)) == board::paint::kOpen;
                green += drawn_open;
                QVERIFY2(drawn_open == label_reads_open(label),
                         qPrintable(QStringLiteral("%1, %2: %3 drawn %4, labelled %5")
                                        .arg(name_of(faults), when, QString::fromStdString(id))
                                        .arg(drawn_open ? "open" : "closed", label)));
            }
        };
        for (int step = kFirstStep; step <= kLastStep; ++step) {
            b.enter(step);
            agree(QStringLiteral("step %1").arg(step));
            if (QTest::currentTestFailed())
                return;
        }
        for (Axis axis : kAllAxes) {
            b.jog.jog(axis, Direction::Forward);
            for (int tick = 1; tick <= 12; ++tick) {
                b.jog.tick();
                // A coil's three writes done: its latch holds the coil's byte.
                if (tick % 3)
                    continue;
                agree(QStringLiteral("motor %1's jog, tick %2")
                          .arg(board::axis_letter(axis))
                          .arg(tick));
                if (QTest::currentTestFailed())
                    return;
            }
            b.jog.stop();
        }
    }
    // The drawing has green to show at all.
    QVERIFY(green > 0);
}

void TestDrawingAgrees::labels_name_the_sessions_band_data() {
    QTest::addColumn<double>("supply");
    QTest::addColumn<QString>("fault");
    QTest::newRow("12 V, good board") << 12.0 << "";
    QTest::newRow("24 V, good board") << 24.0 << "";
    QTest::newRow("9 V, good board") << 9.0 << "";
    QTest::newRow("24 V, VT7 never opens") << 24.0 << "VT7@open";
}

// The band written beside a point is the one the check list names at the session's supply,
// whatever supply the board under the drawing runs on; a point where the fault shows gives
// the meter's volts instead. Every point, at each step's state.
void TestDrawingAgrees::labels_name_the_sessions_band() {
    QFETCH(double, supply);
    QFETCH(QString, fault);
    std::vector<board::Fault> faults;
    if (!fault.isEmpty())
        faults.push_back(board::parse_fault(fault.toStdString()));
    board::BoardLogic b(faults);
    int closed = 0;
    for (int step = kFirstStep; step <= kLastStep; ++step) {
        for (std::uint8_t byte : board::step_writes(step))
            b.feed(byte);
        for (const board::PlacedReading& r : board::place_readings(b, supply)) {
            const std::optional<board::Band> band = board::band_now(b, *r.point);
            QVERIFY(band);
            QString list = QString::fromStdString(board::expected_short(*band, supply));
            list.chop(int(QStringLiteral(" В").size()));
            const bool good_here = board::fit(*band, b.simulator().volts(r.point->id),
                                              b.simulator().supply()) == board::Fit::Good;
            const QString what = QStringLiteral("step %1, %2: %3, the list %4")
                                     .arg(step)
                                     .arg(QString::fromStdString(r.point->id), r.text, list);
            if (faults.empty() || good_here)
                QVERIFY2(r.text == list, qPrintable(what));
            else
                QVERIFY2(r.text != list && !r.text.startsWith(QStringLiteral("≥")),
                         qPrintable(what));
            closed += *band == board::Band::Closed && r.text == list;
        }
    }
    // The closed drivers' band, the one the supply moves, was seen.
    QVERIFY(closed > 0);
}

QTEST_MAIN(TestDrawingAgrees)
#include "test_drawing_agrees.moc"
