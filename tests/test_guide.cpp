#include "board/simulator.h"
#include "diagnosis/guide.h"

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

Session of(std::initializer_list<Entry> entries) {
    Session s;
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

Value value_of(const board::Meter& m) {
    return m.kind == board::Meter::Kind::Ok    ? Value::ok()
           : m.kind == board::Meter::Kind::Bad ? Value::bad()
                                               : Value::of(m.volts);
}

// What a board with these faults shows at a step's point, the steps before walked in order.
Value reads(const std::vector<board::Fault>& faults, int step, const std::string& point) {
    board::Simulator sim(faults);
    for (int s = kFirstStep; s <= step; ++s)
        sim.enter(s);
    return value_of(sim.read(point));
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
};

// Every fault the simulator knows: found names its part, in a group of at most three, within
// fifteen readings; never a wrong part.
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
        QVERIFY2(run.readings <= 15, qPrintable(what));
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
    Session s = of({{15, "M:X+", Value::bad(), {}},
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
    QCOMPARE(QString::fromStdString(propose(s).first_line()), QString("found: VT3, R:VT3"));
}

// A reading below zero says nothing of the board.
void TestGuide::reversed_probes_change_nothing() {
    const Session plain = of({{1, "LPT:2", Value::of(4.9), {}}});
    const Session reversed =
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
    Session s;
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
    const Proposal next = propose(Session{});
    QCOMPARE(next.kind, Proposal::Kind::Next);
    QCOMPARE(QString::fromStdString(next.first_line()),
             QString("next: step %1 %2")
                 .arg(next.point->step)
                 .arg(QString::fromStdString(next.point->id())));
    QVERIFY(find_point(next.point->step, next.point->id()));
}

QTEST_GUILESS_MAIN(TestGuide)
#include "test_guide.moc"
