#include "board/simulator.h"
#include "diagnosis/causes.h"
#include "diagnosis/diagnosis.h"
#include "diagnosis/guide.h"
#include "diagnosis/wording.h"

#include <QtTest>

using namespace qor;
using namespace qor::diagnosis;

namespace {

QString name(const std::vector<board::Fault>& faults) {
    return faults.empty() ? QString("a good board") : QString::fromStdString(faults[0].text());
}

// Every point the sixteen steps ask for.
int asked() {
    int n = 0;
    for (int s = kFirstStep; s <= kLastStep; ++s)
        n += static_cast<int>(step_points(s).size());
    return n;
}

SessionRecord of(std::initializer_list<Entry> entries) {
    SessionRecord s;
    for (const Entry& e : entries)
        s.set(e);
    return s;
}

// "STEP POINT VALUE": VALUE in volts, or ok / bad.
Entry entry_of(const QString& text) {
    const QStringList w = text.split(' ');
    const QString v = w.value(2);
    return {w.value(0).toInt(),
            w.value(1).toStdString(),
            v == "ok"    ? Value::ok()
            : v == "bad" ? Value::bad()
                         : Value::of(v.toDouble()),
            {}};
}

// What a board with these faults shows at a step's point, the steps before walked in order.
Value reads(const std::vector<board::Fault>& faults, int step, const std::string& point) {
    board::Simulator sim(faults);
    for (int s = kFirstStep; s <= step; ++s)
        sim.enter(s);
    return sim.read(point);
}

// What a meter shows on a good board in a band, as a technician reads it off the step's text:
// a port line 4,7 V, a closed driver 11,8 V against a supply read at 11,96 V.
Value typical(board::Band band) {
    using board::Band;
    switch (band) {
    case Band::High:
        return Value::of(4.7);
    case Band::Low:
        return Value::of(0.04);
    case Band::OutputHigh:
        return Value::of(3.4);
    case Band::OutputLow:
        return Value::of(0.2);
    case Band::Open:
        return Value::of(0.12);
    case Band::Closed:
        return Value::of(11.8);
    case Band::Logic5V:
        return Value::of(5.02);
    case Band::Supply:
        return Value::of(11.96);
    case Band::Continuity:
    case Band::Turns:
        break;
    }
    return Value::ok();
}

// Every point the sixteen steps ask for, read as on a good board.
SessionRecord good_walk() {
    SessionRecord s;
    for (int step = kFirstStep; step <= kLastStep; ++step)
        for (const Point& p : step_points(step))
            s.set({step, p.id(), typical(p.band), {}});
    return s;
}

// A board with the track to pin 3 of the Z latch (TM5.3) open, as worked out from the circuit
// and the steps' texts: the pin floats at about 1,5 V at every step, which the latch takes as
// 1, so its bits 2 and 3 (outputs 9 and 8) follow the data lines instead of holding them.
// After steps 12 and 13 drop the enables, the data lines are back at 0: output 9 at step 12
// and output 8 at step 13 read a 0, and VT11 and VT12 behind them stay closed. Before step 7
// the latch holds nothing a step decides; after it, its outputs and drivers read right
// elsewhere. Jogged, motor Z does not turn: outputs 9 and 8 take each coil pattern before the
// strobe and 14 and 13 after it, so two coils are on at a changeover and no coil takes over
// from another alone. Every other point reads what a good board reads in its band.
Value open_z_enable(int step, const std::string& point) {
    if (point == "TM5.3:3")
        return Value::of(1.5);
    if ((step == 12 && point == "TM5.3:9") || (step == 13 && point == "TM5.3:8"))
        return Value::of(0.2);
    if ((step == 12 && point == "VT11:EC") || (step == 13 && point == "VT12:EC"))
        return Value::of(11.8);
    if (point == "M:Z+" || point == "M:Z-")
        return Value::bad();
    return typical(find_point(step, point)->band);
}

// Proposals followed while each asks to measure a reading again, the technician reading the
// same again; the first other proposal.
Proposal after_again(SessionRecord& s, int limit = 6) {
    Proposal p = propose(s);
    for (int i = 0;
         i < limit && p.kind == Proposal::Kind::Next && s.find(p.point->step, p.point->id()); ++i) {
        s.retake(*s.find(p.point->step, p.point->id()));
        p = propose(s);
    }
    return p;
}

} // namespace

// What to measure next, followed from an empty session with the simulated board answering.
class TestGuide : public QObject {
    Q_OBJECT
private slots:
    void every_fault_is_found();
    void a_good_board_is_walked_whole();
    void found_waits_for_the_readings();
    void reversed_probes_change_nothing();
    void after_one_stray_wrong_reading_data();
    void after_one_stray_wrong_reading();
    void first_line();
    void a_reading_nothing_explains_data();
    void a_reading_nothing_explains();
    void a_slip_on_a_good_board();
    void a_lone_reading_is_read_again();
    void within_the_meters_tolerance();
    void a_supply_the_board_works_with();
    void bridges_data();
    void bridges();
    void a_fight_read_low_data();
    void a_fight_read_low();
    void the_slower_jog_first();
    void needs();
    void an_open_enable_worked_out_by_hand();
    void one_slip_names_no_other_part_data();
    void one_slip_names_no_other_part();
    void as_expected_given_on_a_good_board_data();
    void as_expected_given_on_a_good_board();
    void as_expected_given_tells_faults_apart();
    void hypotheses_left_data();
    void hypotheses_left();
};

// Every fault the simulator knows: found names its part, in a group of at most three; never a
// wrong part; and the guide does not wander. Nothing is named while one slip could explain it
// away, which costs readings: a motor that does not turn with its drivers right takes at least
// 20 (each of the axis's four drivers open and shorted spoken against twice, the motor twice,
// another motor twice), so the bound is the motors' 22; every other fault stays within 17.
void TestGuide::every_fault_is_found() {
    for (const board::Fault& f : board::fault_catalogue()) {
        if (!f.is_fault())
            continue;
        const GuidedRun run = follow_guide({f});
        const QString what = name({f}) + ": " + QString::number(run.readings) + " readings, " +
                             QString::fromStdString(run.last.first_line());
        QVERIFY2(run.last.kind == Proposal::Kind::Found, qPrintable(what));
        const auto& parts = run.last.parts;
        QVERIFY2(std::find(parts.begin(), parts.end(), f.part()) != parts.end(), qPrintable(what));
        QVERIFY2(parts.size() <= 3, qPrintable(what));
        const bool motor =
            f.kind == board::FaultKind::CoilOpen || f.kind == board::FaultKind::PhasesSwapped;
        QVERIFY2(run.readings <= (motor ? 22 : 17), qPrintable(what));
    }
}

// A good board, and one on a 3,3 V port, is never accused: every point the steps ask for is
// read, then all as expected.
void TestGuide::a_good_board_is_walked_whole() {
    for (const auto& faults :
         {std::vector<board::Fault>{}, std::vector<board::Fault>{board::parse_fault("port@3.3")}}) {
        const GuidedRun run = follow_guide(faults);
        QVERIFY2(run.last.kind == Proposal::Kind::AllExpected,
                 qPrintable(name(faults) + ": " + QString::fromStdString(run.last.first_line())));
        for (int step = kFirstStep; step <= kLastStep; ++step)
            for (const Point& p : step_points(step))
                QVERIFY2(run.session.find(step, p.id()), p.id().c_str());
        QVERIFY(run.readings >= asked());
    }
}

// A transistor that never opens and a latch output stuck at 0 read the same at the driver;
// with only the drivers read, the likelier transistor is not named yet: a reading that tells
// it from the latch is asked for; once the latch's output is read right, the transistor is
// found.
void TestGuide::found_waits_for_the_readings() {
    SessionRecord s = of({{15, "M:X+", Value::bad(), {}},
                          {15, "M:X-", Value::bad(), {}},
                          {15, "M:Y+", Value::ok(), {}},
                          {15, "M:Z+", Value::ok(), {}},
                          {12, "VT3:EC", Value::of(11.9), {}},
                          {11, "VT2:EC", Value::of(0.1), {}},
                          {10, "VT1:EC", Value::of(0.1), {}},
                          {13, "VT4:EC", Value::of(0.1), {}}});
    const Proposal p = propose(s);
    QCOMPARE(p.kind, Proposal::Kind::Next);
    const QString why = QString::fromStdString(p.why);
    QVERIFY2(why.contains("VT3, R:VT3") && why.contains("TM5.1"), qPrintable(why));
    for (const Entry& e : std::initializer_list<Entry>{{12, "TM5.1:9", Value::of(3.9), {}},
                                                       {13, "VT3:EC", Value::of(11.9), {}},
                                                       {14, "VT3:EC", Value::of(11.9), {}},
                                                       {3, "TM5.1:5", Value::of(4.9), {}}})
        s.set(e);
    // VT3 at step 12 alone tells the transistor from another explanation: it, and
    // each lone reading after it, is read again before anything is named.
    Proposal q = propose(s);
    QCOMPARE(QString::fromStdString(q.first_line()), QString("next: step 12 VT3:EC"));
    for (int again = 0; q.kind == Proposal::Kind::Next && again < 3; ++again) {
        QVERIFY2(q.why.rfind("measure again", 0) == 0, q.why.c_str());
        const Entry* before = s.find(q.point->step, q.point->id());
        QVERIFY2(before, q.point->id().c_str());
        s.retake({q.point->step, q.point->id(), before->value, {}});
        q = propose(s);
    }
    QCOMPARE(QString::fromStdString(q.first_line()), QString("found: VT3, R:VT3"));
}

// A reading below zero says nothing of the board.
void TestGuide::reversed_probes_change_nothing() {
    const SessionRecord plain = of({{1, "LPT:2", Value::of(4.9), {}}});
    const SessionRecord reversed =
        of({{1, "LPT:2", Value::of(4.9), {}}, {1, "TM5.1:1", Value::of(-4.8), {}}});
    const Proposal a = propose(plain, 1), b = propose(reversed, 1);
    QCOMPARE(b.remaining, a.remaining);
    QCOMPARE(b.best_probability, a.best_probability);
}

void TestGuide::after_one_stray_wrong_reading_data() {
    QTest::addColumn<int>("good_through"); // every point of steps 0..N read as a good board reads
    QTest::addColumn<QString>("stray");    // then this one, not as expected
    QTest::newRow("a turning motor answered no, nothing else read") << -1 << "15 M:X+ bad";
    QTest::newRow("a decimal slip at step 3, steps 0-3 otherwise right") << 3 << "3 LPT:4 0.49";
    QTest::newRow("a decimal slip among steps 0-14 read right") << 14 << "3 LPT:4 0.47";
    QTest::newRow("a turning motor answered no after steps 0-14 read right") << 14 << "15 M:X+ bad";
}

// One reading not as expected among right ones, as a slip or a flaky probe gives: the guide
// does not call the board good, and what it asks for next could show that reading wrong: a
// point that reads otherwise on a good board than on some faulty board the reading fits.
void TestGuide::after_one_stray_wrong_reading() {
    QFETCH(int, good_through);
    QFETCH(QString, stray);
    SessionRecord s;
    for (int step = kFirstStep; step <= good_through; ++step)
        for (const Point& p : step_points(step))
            s.set({step, p.id(), reads({}, step, p.id()), {}});
    const Entry wrong = entry_of(stray);
    const Point* at = find_point(wrong.step, wrong.point);
    QVERIFY(at);
    QVERIFY(judge(*at, wrong.value) != Verdict::Expected);
    s.set(wrong);
    const Proposal p = propose(s, wrong.step);
    QString said;
    for (const std::string& line : p.lines())
        said += QString::fromStdString(line) + '\n';
    QVERIFY2(p.kind != Proposal::Kind::AllExpected, qPrintable(said));
    QVERIFY2(!said.contains("looks good"), qPrintable(said));
    if (p.kind != Proposal::Kind::Next)
        return;
    const Point& next = *p.point;
    const Verdict on_good = judge(next, reads({}, next.step, next.id()));
    QStringList could;
    for (const board::Fault& f : board::fault_catalogue()) {
        if (!f.is_fault() || judge(*at, reads({f}, wrong.step, wrong.point)) == Verdict::Expected)
            continue;
        if (judge(next, reads({f}, next.step, next.id())) != on_good)
            could << QString::fromStdString(f.text());
    }
    QVERIFY2(!could.isEmpty(),
             qPrintable("no board the reading fits reads otherwise there:\n" + said));
}

void TestGuide::first_line() {
    Proposal p;
    p.kind = Proposal::Kind::Found;
    p.parts = {"VT7", "R:VT7"};
    QCOMPARE(QString::fromStdString(p.first_line()), QString("found: VT7, R:VT7"));
    p.kind = Proposal::Kind::AllExpected;
    QCOMPARE(QString::fromStdString(p.first_line()), QString("all as expected"));
    const Proposal next = propose(SessionRecord{});
    QCOMPARE(next.kind, Proposal::Kind::Next);
    QCOMPARE(QString::fromStdString(next.first_line()),
             QString("next: step %1 %2")
                 .arg(next.point->step)
                 .arg(QString::fromStdString(next.point->id())));
    QVERIFY(find_point(next.point->step, next.point->id()));
}

void TestGuide::a_reading_nothing_explains_data() {
    QTest::addColumn<QString>("wrong"); // read twice on a board otherwise read right
    QTest::newRow("no continuity to the ground, every line working") << "0 GND bad";
    QTest::newRow("a driver half open where it should be closed") << "5 VT1:EC 6";
    QTest::newRow("a latch input at 9 V, as if bridged to the motors' supply") << "1 TM5.1:1 9";
}

// Every point read, one of them wrong twice the same where no fault the finder knows reads
// so with the rest: the board is not certified and no part is accused; read right, it is.
void TestGuide::a_reading_nothing_explains() {
    QFETCH(QString, wrong);
    SessionRecord s = good_walk();
    const Entry e = entry_of(wrong);
    s.set(e);
    const Proposal p = after_again(s);
    QString said;
    for (const std::string& line : p.lines())
        said += QString::fromStdString(line) + '\n';
    QVERIFY2(p.kind == Proposal::Kind::Unexplained, qPrintable(said));
    QCOMPARE(
        QString::fromStdString(p.first_line()),
        QString("not as expected: step %1 %2").arg(e.step).arg(QString::fromStdString(e.point)));
    QVERIFY(p.parts.empty());
    QVERIFY2(QString::fromStdString(proposal_line(p, "Enter")).startsWith("Не как ожидалось: шаг "),
             proposal_line(p, "Enter").c_str());
    // The window's notes do not ask for a third reading.
    for (const std::string& note : diagnose(s).notes)
        QVERIFY2(note.find("измерьте снова") == std::string::npos, note.c_str());
    s.retake({e.step, e.point, typical(find_point(e.step, e.point)->band), {}});
    QCOMPARE(QString::fromStdString(propose(s).first_line()), QString("all as expected"));
}

// A good board walked whole, with one typed slip (0,47 for 4,7) and the probes once the wrong
// way round: nothing is accused; the slip is read again, the reversed point too, and then all
// is as expected. --report accuses nothing either.
void TestGuide::a_slip_on_a_good_board() {
    SessionRecord s = good_walk();
    s.set({3, "LPT:4", Value::of(0.47), {}});
    s.set({14, "VT7:EC", Value::of(-11.8), {}});
    QVERIFY(explain(s).causes.empty());
    Proposal p = propose(s, kJogStep);
    QVERIFY2(p.kind == Proposal::Kind::Next, p.first_line().c_str());
    QCOMPARE(QString::fromStdString(p.first_line()), QString("next: step 3 LPT:4"));
    QVERIFY2(p.why.rfind("measure again", 0) == 0, p.why.c_str());
    s.retake({3, "LPT:4", Value::of(4.7), {}});
    p = propose(s, 3);
    QCOMPARE(QString::fromStdString(p.first_line()), QString("next: step 14 VT7:EC"));
    s.retake({14, "VT7:EC", Value::of(11.8), {}});
    QCOMPARE(QString::fromStdString(propose(s, 14).first_line()), QString("all as expected"));
    // The slip stays in the session, replaced.
    QCOMPARE(s.replaced(3, "LPT:4").size(), std::size_t(1));
}

// A 1 read at 2,37 V lies under the band's 2,4 V by less than the meter's tolerance
// (1 % + 0,05 V): no evidence against a good board, nothing to read again.
void TestGuide::within_the_meters_tolerance() {
    SessionRecord s = good_walk();
    s.set({3, "LPT:4", Value::of(2.37), {}});
    QCOMPARE(QString::fromStdString(propose(s, kJogStep).first_line()), QString("all as expected"));
    QVERIFY(explain(s).causes.empty());
}

// A board walked whole with VT7 closed where it should open and motor Y still: the
// transistor explains it all, but only VT7's one reading tells it from motor Y's own fault,
// so that reading is taken again before VT7 is named.
void TestGuide::a_lone_reading_is_read_again() {
    SessionRecord s = good_walk();
    s.set({12, "VT7:EC", Value::of(11.8), {}});
    s.set({15, "M:Y+", Value::bad(), {}});
    s.set({15, "M:Y-", Value::bad(), {}});
    Proposal p = propose(s, kJogStep);
    QCOMPARE(QString::fromStdString(p.first_line()), QString("next: step 12 VT7:EC"));
    QVERIFY2(p.why.rfind("measure again", 0) == 0, p.why.c_str());
    s.retake({12, "VT7:EC", Value::of(11.8), {}});
    p = after_again(s);
    QCOMPARE(QString::fromStdString(p.first_line()), QString("found: VT7, R:VT7"));
}

// +5 V read at 4,72 V (within what the latches work with, outside the logic family's band)
// beside a shorted КТ972: the supply is a note, the transistor is found.
void TestGuide::a_supply_the_board_works_with() {
    SessionRecord s = of({{0, "+5V", Value::of(4.72), {}},
                          {0, "+12V", Value::of(11.96), {}},
                          {0, "GND", Value::ok(), {}},
                          {8, "LPT:9", Value::of(4.7), {}},
                          {8, "KT972:B", Value::of(4.7), {}},
                          {8, "KT972:EC", Value::of(0.03), {}},
                          {9, "KT972:B", Value::of(0.04), {}},
                          {9, "KT972:EC", Value::of(0.03), {}}});
    const Proposal p = after_again(s);
    QVERIFY2(p.first_line() != "found: +5V", p.first_line().c_str());
    const Explanation e = explain(s);
    QCOMPARE(e.causes.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(e.causes[0].parts.front()), QString("KT972"));
    QStringList notes;
    for (const std::string& n : e.notes)
        notes << QString::fromStdString(n);
    QVERIFY2(notes.join("\n").contains("+5V — 4,72 В"), qPrintable(notes.join("\n")));
    // Followed on the simulated board, the guide ends on the transistor.
    const GuidedRun run =
        follow_guide({board::parse_fault("KT972@short"), board::parse_fault("+5V@4.72")});
    QCOMPARE(QString::fromStdString(run.last.first_line()), QString("found: KT972"));
}

void TestGuide::bridges_data() {
    QTest::addColumn<double>("volts");
    QTest::newRow("a strong low side: 0,6 V") << 0.6;
    QTest::newRow("0,95 V") << 0.95;
    QTest::newRow("a strong high side: 2,3 V") << 2.3;
}

// D2 and D3 bridged, read by hand at steps 1 to 4: each line at its own step reads the fight's
// volts, and so does its neighbour; the others are right. The bridge is named, by --report at
// once and by the guide once its lone readings were read again.
void TestGuide::bridges() {
    QFETCH(double, volts);
    const Value v = Value::of(volts);
    SessionRecord s = of({{1, "LPT:2", Value::of(4.7), {}},
                          {1, "TM5.1:1", Value::of(4.7), {}},
                          {2, "LPT:3", Value::of(4.7), {}},
                          {2, "LPT:4", Value::of(0.04), {}},
                          {3, "LPT:4", v, {}},
                          {3, "LPT:5", v, {}},
                          {3, "TM5.1:5", v, {}},
                          {4, "LPT:5", v, {}},
                          {4, "LPT:4", v, {}},
                          {4, "TM5.2:6", v, {}}});
    const Explanation e = explain(s);
    QVERIFY2(!e.causes.empty(), "no cause");
    QStringList parts;
    for (const std::string& p : e.causes[0].parts)
        parts << QString::fromStdString(p);
    QVERIFY2(parts.contains("bridge:D2-D3"), qPrintable(parts.join(", ")));
    const Proposal p = after_again(s);
    QVERIFY2(p.kind != Proposal::Kind::Found ||
                 std::find(p.parts.begin(), p.parts.end(), "bridge:D2-D3") != p.parts.end(),
             p.first_line().c_str());
    board::Fault f = board::parse_fault("bridge:D2-D3");
    f.volts = volts;
    const GuidedRun run = follow_guide({f});
    QVERIFY2(run.last.kind == Proposal::Kind::Found &&
                 std::find(run.last.parts.begin(), run.last.parts.end(), "bridge:D2-D3") !=
                     run.last.parts.end(),
             run.last.first_line().c_str());
}

void TestGuide::a_fight_read_low_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("D0-D1") << "bridge:D0-D1";
    QTest::newRow("D1-D2") << "bridge:D1-D2";
    QTest::newRow("D2-D3") << "bridge:D2-D3";
}

// Two lines fought over at 0,6 V read low, which a line stuck low explains as well: a point that
// tells the two apart only by the volts a good line would read there says nothing of which
// holds, and the guide does not go on asking for such points (it took 14 to 22 readings).
void TestGuide::a_fight_read_low() {
    QFETCH(QString, fault);
    board::Fault f = board::parse_fault(fault.toStdString());
    f.volts = 0.6;
    const GuidedRun run = follow_guide({f});
    QString walk;
    for (const std::string& line : run.walk)
        walk += QString::fromStdString(line) + "\n";
    walk += QString::fromStdString(run.last.first_line());
    QVERIFY2(run.last.kind == Proposal::Kind::Found &&
                 std::find(run.last.parts.begin(), run.last.parts.end(), f.part()) !=
                     run.last.parts.end(),
             qPrintable(walk));
    QVERIFY2(run.readings <= 12, qPrintable(walk));
}

// Motor Y does not turn while every driver on its path reads right: a slower jog costs
// nothing, so it comes before the motor's phases.
void TestGuide::the_slower_jog_first() {
    SessionRecord s;
    for (int step = 10; step <= 14; ++step)
        for (const Point& p : step_points(step))
            if (p.node->axis == Axis::Y)
                s.set({step, p.id(), typical(p.band), {}});
    s.set({15, "M:Y+", Value::bad(), {}});
    s.set({15, "M:Y-", Value::bad(), {}});
    const Diagnosis d = diagnose(s);
    QVERIFY(!d.causes.empty());
    QCOMPARE(QString::fromStdString(d.causes[0].parts.front()), QString("jog-tick"));
    QVERIFY(std::find(d.causes[0].parts.begin(), d.causes[0].parts.end(), "phases:Y") !=
            d.causes[0].parts.end());
    QCOMPARE(QString::fromStdString(d.find(15, "M:Y+")->suspects.front().part),
             QString("jog-tick"));
}

// What a reading needs besides the probes: the motors plugged in for the first motor read,
// not for the next ones; the power off for the ground.
void TestGuide::needs() {
    SessionRecord s = good_walk();
    s.clear(0, "GND");
    for (const Point& p : step_points(kJogStep))
        if (p.node->stage == board::Stage::Motor)
            s.clear(kJogStep, p.id());
    int motors = 0;
    Proposal p = propose(s, kJogStep);
    for (; p.kind == Proposal::Kind::Next && p.point->node->stage == board::Stage::Motor;
         p = propose(s, kJogStep)) {
        const std::vector<std::string> plug{"подключите моторы"};
        QCOMPARE(p.needs, motors == 0 ? plug : std::vector<std::string>{});
        s.set({kJogStep, p.point->id(), Value::ok(), {}});
        ++motors;
    }
    QVERIFY(motors >= 2);
    QCOMPARE(QString::fromStdString(p.first_line()), QString("next: step 0 GND"));
    QCOMPARE(p.needs, std::vector<std::string>{"выключите питание"});
}

// The open track to TM5.3's enable, pin 3, the board's readings worked out by hand: the guide
// names the track alone, in a few readings, and never proposes "found" for another part on the
// way.
void TestGuide::an_open_enable_worked_out_by_hand() {
    SessionRecord s;
    int at = kFirstStep;
    Proposal p = propose(s, at);
    int readings = 0;
    QString walk;
    for (; p.kind == Proposal::Kind::Next && readings < 30; ++readings) {
        at = p.point->step;
        const Value v = open_z_enable(at, p.point->id());
        walk += QString::fromStdString(p.first_line() + " = " + value_text(v) + "\n");
        s.retake({at, p.point->id(), v, {}});
        p = propose(s, at);
    }
    walk += QString::fromStdString(p.first_line());
    QCOMPARE(p.kind, Proposal::Kind::Found);
    QCOMPARE(p.parts, std::vector<std::string>{"track:TM5.3:3"});
    QVERIFY2(readings <= 8, qPrintable(walk));
    // Not on one reading alone: the floating pin was read at least twice.
    int pin = 0;
    for (const auto* list : {&s.readings, &s.earlier})
        for (const Entry& e : *list)
            pin += e.point == "TM5.3:3" && e.value.kind == Value::Kind::Volts &&
                   e.value.volts > 1 && e.value.volts < 2;
    QVERIFY2(pin >= 2, qPrintable(walk));
}

void TestGuide::one_slip_names_no_other_part_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("slip_at");
    // Every motor still: the second answer, Y's, given as "turns", alone speaks against the
    // slower jog; X's phases fit everything else.
    QTest::newRow("the jog too fast, motor Y answered turning") << "jog-tick@fast" << 1;
    // The first answer given the wrong way: the guide starts on the wrong axis.
    QTest::newRow("Z's phases, motor X answered still") << "phases:Z@swapped" << 0;
}

// One slip at a reading that alone spoke against another explanation: the guide reads against
// every explanation one slip away twice before it names a part, so it names the right one.
void TestGuide::one_slip_names_no_other_part() {
    QFETCH(QString, fault);
    QFETCH(int, slip_at);
    const board::Fault f = board::parse_fault(fault.toStdString());
    Technician t;
    t.slip_at = slip_at;
    t.slip = Technician::Slip::Flip;
    const GuidedRun run = follow_guide({f}, board::kDefaultSupply, 60, t);
    const QString what = QString::number(run.readings) + " readings, " +
                         QString::fromStdString(run.last.first_line());
    QCOMPARE(run.last.kind, Proposal::Kind::Found);
    QVERIFY2(std::find(run.last.parts.begin(), run.last.parts.end(), f.part()) !=
                 run.last.parts.end(),
             qPrintable(what));
}

void TestGuide::as_expected_given_on_a_good_board_data() {
    QTest::addColumn<bool>("all"); // every point given as expected, else one among typed volts
    QTest::newRow("step 1, TM5.1:1 given, the rest typed") << false;
    QTest::newRow("every point given") << true;
}

// A ✓ at a point read in volts (no number typed) is what a good board shows there: the guide,
// the window's box and the report accuse nothing and ask for nothing again.
void TestGuide::as_expected_given_on_a_good_board() {
    QFETCH(bool, all);
    SessionRecord s = good_walk();
    s.set({1, "TM5.1:1", Value::ok(), {}});
    if (all)
        for (Entry& e : s.readings)
            e.value = Value::ok();
    QCOMPARE(QString::fromStdString(propose(s, kJogStep).first_line()), QString("all as expected"));
    const Explanation x = explain(s);
    QVERIFY(x.causes.empty());
    const Diagnosis d = diagnose(s);
    QVERIFY(d.causes.empty());
    QCOMPARE(d.expected, d.total());
    for (const std::string& note : d.notes)
        QVERIFY2(note.find("измерьте снова") == std::string::npos, note.c_str());
    // Given at the first point of an empty session, it is no reading to take again.
    const Proposal first = propose(of({{1, "TM5.1:1", Value::ok(), {}}}), 1);
    QVERIFY2(first.why.rfind("measure again", 0) != 0, first.why.c_str());
}

// A ✓ at a volts point speaks for the faults that read inside its band there and against
// those that do not, a ✗ the other way round. VT7 given as open at step 12 with motor Y still: not
// VT7, which would stay closed, but the slower jog or the motor. The open track to TM5.3's enable
// worked out by hand, every point a good board reads given as ✓: the track is found as from volts.
void TestGuide::as_expected_given_tells_faults_apart() {
    SessionRecord s = good_walk();
    s.set({12, "VT7:EC", Value::ok(), {}});
    s.set({15, "M:Y+", Value::bad(), {}});
    s.set({15, "M:Y-", Value::bad(), {}});
    const Explanation x = explain(s);
    QVERIFY(!x.causes.empty());
    for (const Cause& c : x.causes)
        for (const std::string& part : c.parts)
            QVERIFY2(part != "VT7" && part != "R:VT7", part.c_str());
    const Proposal p = after_again(s);
    QVERIFY2(std::find(p.parts.begin(), p.parts.end(), "VT7") == p.parts.end(),
             p.first_line().c_str());
    // Given as not expected, the same point is the transistor's.
    s.set({12, "VT7:EC", Value::bad(), {}});
    const Explanation against = explain(s);
    QVERIFY(!against.causes.empty());
    QCOMPARE(QString::fromStdString(against.causes[0].parts.front()), QString("VT7"));
    QVERIFY(against.notes.empty());

    SessionRecord z;
    int at = kFirstStep;
    Proposal q = propose(z, at);
    QString walk;
    for (int readings = 0; q.kind == Proposal::Kind::Next && readings < 30; ++readings) {
        at = q.point->step;
        const std::string id = q.point->id();
        Value v = open_z_enable(at, id);
        if (v.kind == Value::Kind::Volts && v.volts == typical(q.point->band).volts)
            v = Value::ok();
        walk += QString::fromStdString(q.first_line() + " = " + value_text(v) + "\n");
        z.retake({at, id, v, {}});
        q = propose(z, at);
    }
    walk += QString::fromStdString(q.first_line());
    QVERIFY2(q.kind == Proposal::Kind::Found, qPrintable(walk));
    QCOMPARE(q.parts, std::vector<std::string>{"track:TM5.3:3"});
}

void TestGuide::hypotheses_left_data() {
    QTest::addColumn<int>("left");
    QTest::addColumn<QString>("line");
    QTest::newRow("one") << 1 << "hypotheses: 1 remains, the most likely no fault at 0,95";
    QTest::newRow("two") << 2 << "hypotheses: 2 remain, the most likely no fault at 0,95";
    QTest::newRow("eleven") << 11 << "hypotheses: 11 remain, the most likely no fault at 0,95";
}

// --next's last line, for one hypothesis left and for several.
void TestGuide::hypotheses_left() {
    QFETCH(int, left);
    QFETCH(QString, line);
    Proposal p;
    p.kind = Proposal::Kind::AllExpected;
    p.why = "every point read";
    p.remaining = left;
    p.best = "no fault";
    p.best_probability = 0.95;
    QCOMPARE(QString::fromStdString(p.lines().back()), line);
}

QTEST_GUILESS_MAIN(TestGuide)
#include "test_guide.moc"
