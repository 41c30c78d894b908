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

} // namespace

// What to measure next, followed from an empty session with the simulated board answering.
class TestGuide : public QObject {
    Q_OBJECT
private slots:
    void every_fault_is_found();
    void a_good_board_is_walked_whole();
    void found_waits_for_the_readings();
    void reversed_probes_change_nothing();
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
