// Several faults on one board and the repair loop: found, repaired, confirmed, on to the next
// fault or to the walk that certifies the board.

#include "board/simulator.h"
#include "diagnosis/causes.h"
#include "diagnosis/doubts.h"
#include "diagnosis/guide.h"
#include "diagnosis/repair.h"

#include <QtTest>

using namespace qor;
using namespace qor::diagnosis;

namespace {

std::vector<board::Fault> faults_of(const QString& text) {
    std::vector<board::Fault> out;
    for (const QString& f : text.split(' ', Qt::SkipEmptyParts))
        out.push_back(board::parse_fault(f.toStdString()));
    return out;
}

bool names(const std::vector<std::string>& group, const board::Fault& f) {
    return std::find(group.begin(), group.end(), f.part()) != group.end();
}

QString text_of(const std::vector<std::vector<std::string>>& groups) {
    QStringList out;
    for (const auto& g : groups) {
        QStringList parts;
        for (const std::string& p : g)
            parts << QString::fromStdString(p);
        out << parts.join(", ");
    }
    return out.join("; ");
}

Value value_of(const board::Meter& m) {
    return m.kind == board::Meter::Kind::Ok    ? Value::ok()
           : m.kind == board::Meter::Kind::Bad ? Value::bad()
                                               : Value::of(m.volts);
}

// Follows the guide's Next proposals on a board with these faults until it says something else.
Proposal walk(SessionRecord& s, const std::vector<board::Fault>& faults, int limit) {
    for (int k = 0;; ++k) {
        const Proposal p = propose(s, s.readings.empty() ? kFirstStep : s.readings.back().step);
        if (p.kind != Proposal::Kind::Next || k == limit)
            return p;
        board::Simulator sim(faults);
        for (int step = kFirstStep; step <= p.point->step; ++step)
            sim.enter(step);
        s.retake({p.point->step, p.point->id(), value_of(sim.read(p.point->id())), {}});
    }
}

// +5 V missing and the track to pin 6 of the X latch (TM5.1) open, as worked out by hand: the
// port drives its lines as on a good board, but pin 6, cut off from its line, has no supply to
// float up to and reads 0 V at every step, as a dead port's line would. With no supply the
// latches' outputs read 0 V, so every driver stays closed (the supply less 0,15 V) and no
// motor turns. The КТ972 takes D7 from the port, not from a latch: it reads as on a good board.
Value no_5v_open_x_input(int step, const std::string& point) {
    const Point& p = *find_point(step, point);
    if (point == "+5V" || point == "TM5.1:6" || p.band == board::Band::OutputHigh ||
        p.band == board::Band::OutputLow)
        return Value::of(0.0);
    if (point.rfind("VT", 0) == 0)
        return Value::of(11.85);
    switch (p.band) {
    case board::Band::High:
        return Value::of(4.9);
    case board::Band::Low:
        return Value::of(0.05);
    case board::Band::Open:
        return Value::of(0.8);
    case board::Band::Closed:
        return Value::of(11.85);
    case board::Band::Supply:
        return Value::of(12.0);
    case board::Band::Turns:
        return Value::bad();
    default:
        return Value::ok();
    }
}

} // namespace

class TestRepairLoop : public QObject {
    Q_OBJECT
private slots:
    void found_names_each_fault_data();
    void found_names_each_fault();
    void both_faults_named_data();
    void both_faults_named();
    void no_supply_and_an_open_input();
    void pairs_in_doubt_go_with_one_reading_data();
    void pairs_in_doubt_go_with_one_reading();
    void a_repair_is_confirmed_then_the_board_certified();
    void a_repair_that_changed_nothing();
    void the_report_of_a_repair_in_vain();
    void readings_a_repair_could_change_stop_counting();
    void how_much_was_checked_data();
    void how_much_was_checked();
};

void TestRepairLoop::found_names_each_fault_data() {
    QTest::addColumn<QString>("faults");
    QTest::addColumn<QString>("found");
    // A 9 V supply turns the motors (they turn from 0,6 of nominal): motor Y standing is
    // another fault's, not the supply's.
    QTest::newRow("9 V supply, driver open") << "+12V@9 VT7@open"
                                             << "found: +12V; VT7, R:VT7";
    QTest::newRow("dead latch, base resistor") << "TM5.2@dead R:VT3@open"
                                               << "found: TM5.2; VT3, R:VT3";
}

// Followed from an empty session, the guide names both faults at once, each by its group, and
// the report's findings are the same groups.
void TestRepairLoop::found_names_each_fault() {
    QFETCH(QString, faults);
    QFETCH(QString, found);
    const GuidedRun run = follow_guide(faults_of(faults));
    QCOMPARE(QString::fromStdString(run.last.first_line()), found);
    const Explanation x = explain(run.session);
    std::vector<std::vector<std::string>> causes;
    for (const Cause& c : x.causes)
        causes.push_back(c.parts);
    QCOMPARE(text_of(causes), text_of(run.last.groups));
}

void TestRepairLoop::both_faults_named_data() {
    QTest::addColumn<QString>("faults");
    QTest::addColumn<bool>("walked"); // on to all as expected (a walk of the whole board)
    QTest::addColumn<int>("within");  // readings by which both were named
    // A dead latch and an open base resistor on another axis: the slow jog would explain both
    // motors standing, but a third motor jogged says otherwise.
    QTest::newRow("dead latch, base resistor") << "TM5.2@dead R:VT3@open" << true << 25;
    QTest::newRow("driver open, cable wire") << "VT3@open cable:D6@open" << false << 25;
    QTest::newRow("9 V drivers' supply, driver open") << "+12V@9 VT7@open" << false << 25;
    QTest::newRow("two tracks on different latches")
        << "track:TM5.1:3@open track:TM5.3:5@open" << false << 25;
    // No single fault fits: the likeliest explains every wrong reading but speaks against
    // right ones, which counts as much for trying two.
    QTest::newRow("two drivers shorted on two axes") << "VT3@short VT7@short" << false << 45;
    // The open pin floats at 1,50 В, a bridge's 1,30 В close by: read again, it still says
    // 1,50 В, which tells the two apart no better than the first time.
    QTest::newRow("two open tracks, a pin floating")
        << "track:TM5.1:6@open track:TM5.2:3@open" << false << 25;
    // Every supply and the ground spoken against by the readings that came as expected: two
    // faults are named without reading them.
    QTest::newRow("stuck latch output, bridge") << "TM5.1@14=0 bridge:D4-D5@short" << false << 25;
    // Two motors standing: one slow jog and a slip against the third motor, or two faults
    // each as likely beside the other as alone; the pair is sought at once.
    QTest::newRow("stuck latch output, base resistor") << "TM5.1@14=1 R:VT5@open" << false << 25;
}

// The loop repairs what each `found:` names and goes on: both faults are named, and nothing
// that is not at fault ever is.
void TestRepairLoop::both_faults_named() {
    QFETCH(QString, faults);
    QFETCH(bool, walked);
    QFETCH(int, within);
    const std::vector<board::Fault> board = faults_of(faults);
    Technician repairs;
    repairs.repairs = true;
    const GuidedRun run = follow_guide(board, board::kDefaultSupply, walked ? 150 : 45, repairs);
    const QString found = text_of(run.found);
    for (const auto& group : run.found)
        QVERIFY2(names(group, board[0]) || names(group, board[1]),
                 qPrintable("a part not at fault in: " + found));
    for (const board::Fault& f : board)
        QVERIFY2(std::any_of(run.found.begin(), run.found.end(),
                             [&](const auto& g) { return names(g, f); }),
                 qPrintable(QString::fromStdString(f.text()) + " not named in: " + found));
    for (std::size_t k = 0; k < run.found.size(); ++k)
        QVERIFY2(run.found_at[k] <= within,
                 qPrintable(text_of({run.found[k]}) + " named after " +
                            QString::number(run.found_at[k]) + " readings"));
    if (walked)
        QCOMPARE(int(run.last.kind), int(Proposal::Kind::AllExpected));
}

// Together the two read 0 V at the latch's pin, which neither does alone and a dead port does:
// the port is not named while +5 V is unread, and what is named is at fault.
void TestRepairLoop::no_supply_and_an_open_input() {
    SessionRecord s;
    Proposal p;
    for (int k = 0; k < 30; ++k) {
        p = propose(s, s.readings.empty() ? kFirstStep : s.readings.back().step);
        if (p.kind != Proposal::Kind::Next)
            break;
        s.retake(
            {p.point->step, p.point->id(), no_5v_open_x_input(p.point->step, p.point->id()), {}});
    }
    QCOMPARE(int(p.kind), int(Proposal::Kind::Found));
    QVERIFY2(s.find(kFirstStep, "+5V"), "+5 V not read");
    for (const auto& group : p.groups)
        QVERIFY2(std::find(group.begin(), group.end(), "+5V") != group.end() ||
                     std::find(group.begin(), group.end(), "track:TM5.1:6") != group.end(),
                 p.first_line().c_str());
}

void TestRepairLoop::pairs_in_doubt_go_with_one_reading_data() {
    QTest::addColumn<QString>("fault");
    // A weak joint at 1,9 В on a latch pin: the pin's track beside a fault on the other latches
    // or a bridge read the same until one more reading; the pairs share the track.
    QTest::newRow("Y latch pin 3") << "track:TM5.2:3@1.9";
    QTest::newRow("Z latch pin 3") << "track:TM5.3:3@1.9";
    QTest::newRow("LPT pin 3") << "LPT:3@1.9";
}

// Pairs of faults on other paths that read as the single fault does are told apart before it
// is named; the reading asked for tells apart all of them it can, not one pair at a time.
void TestRepairLoop::pairs_in_doubt_go_with_one_reading() {
    QFETCH(QString, fault);
    const std::vector<board::Fault> board = faults_of(fault);
    SessionRecord s;
    Proposal p;
    for (int k = 0; k < 40; ++k) {
        p = propose(s, s.readings.empty() ? kFirstStep : s.readings.back().step);
        if (p.kind != Proposal::Kind::Next || p.why.rfind("before naming", 0) == 0)
            break;
        walk(s, board, 1);
    }
    QVERIFY2(p.kind == Proposal::Kind::Next && p.why.rfind("before naming", 0) == 0,
             p.first_line().c_str());
    walk(s, board, 1); // that reading, as the board reads it
    std::string why;
    const Point* again = pair_doubt(s, {board[0].part()}, p.point->step, why);
    QVERIFY2(!again, why.c_str());
    p = walk(s, board, 10);
    QCOMPARE(QString::fromStdString(p.first_line()),
             "found: " + QString::fromStdString(board[0].part()));
}

// After the repair the guide first reads again where the fault showed, says the repair is
// confirmed, and walks the board whole before all as expected.
void TestRepairLoop::a_repair_is_confirmed_then_the_board_certified() {
    const std::vector<board::Fault> board = faults_of("VT7@open");
    SessionRecord s;
    Proposal p = walk(s, board, 60);
    QCOMPARE(int(p.kind), int(Proposal::Kind::Found));
    QVERIFY(std::find(p.parts.begin(), p.parts.end(), "VT7") != p.parts.end());
    const QString found = text_of({p.parts});
    record_repair(s, p.parts, "2026-12-19T16:10:00");
    QCOMPARE(s.repairs.size(), std::size_t(1));
    QVERIFY(!s.repairs[0].before.empty());
    const Proposal confirm = propose(s);
    QCOMPARE(int(confirm.kind), int(Proposal::Kind::Next));
    const bool shown_before =
        std::any_of(s.repairs[0].before.begin(), s.repairs[0].before.end(), [&](const Entry& e) {
            return e.step == confirm.point->step && e.point == confirm.point->id() &&
                   judge(*confirm.point, e.value) != Verdict::Expected;
        });
    QVERIFY2(shown_before, qPrintable(QString::fromStdString(confirm.first_line())));
    p = walk(s, {}, 200);
    QCOMPARE(QString::fromStdString(p.first_line()), QString("all as expected"));
    QVERIFY2(p.repair.find("is confirmed") != std::string::npos, p.repair.c_str());
    QVERIFY(!p.repair_failed);
    QVERIFY(coverage(s).whole());
    QCOMPARE(QString::fromStdString(repaired_line(s)),
             QString("Найдено и исправлено: %1 (19.12.2026 16:10); после ремонта проверено 87 "
                     "из 87 точек")
                 .arg(found));
}

// Where the confirming readings are still wrong the repair changed nothing: so said, its
// readings count again, and the search goes on past the parts repaired in vain; where nothing
// else explains what is read twice, the repair did not hold and they are named again, never a
// part not at fault (here VT7 is still open: it was not repaired).
void TestRepairLoop::a_repair_that_changed_nothing() {
    const std::vector<board::Fault> board = faults_of("VT7@open");
    SessionRecord s;
    Proposal p = walk(s, board, 60);
    QCOMPARE(int(p.kind), int(Proposal::Kind::Found));
    const std::vector<std::string> parts = p.parts;
    record_repair(s, parts, {});
    // The confirming readings, still as the fault reads (the repair was not made).
    for (int k = 0; k < 3 && !p.repair_failed; ++k) {
        p = walk(s, board, 1);
        QVERIFY2(p.kind == Proposal::Kind::Next, p.first_line().c_str());
    }
    QVERIFY(p.repair_failed);
    QVERIFY2(p.repair.find("changed nothing") != std::string::npos, p.repair.c_str());
    QVERIFY2(p.repair_note.find("ничего не изменил") != std::string::npos, p.repair_note.c_str());
    QVERIFY2(p.why.find("confirm the repair") == std::string::npos, p.why.c_str());
    p = walk(s, board, 40);
    QVERIFY2(p.kind == Proposal::Kind::Found && p.parts == parts, p.first_line().c_str());
    QVERIFY(p.repair_failed);
}

// A board walked whole, VT7 closed at step 12 and motor Y still, "Исправлено" for VT7 and the
// three read again still wrong: the repair changed nothing, so the report does not say it
// repaired, and the readings it set aside count again, as the guide counts them. Then the
// motor's phases repaired and confirmed: "после ремонта" counts every point read as expected
// that no repair since could have changed, VT7's readings from before its repair in vain too.
void TestRepairLoop::the_report_of_a_repair_in_vain() {
    board::Simulator sim(std::vector<board::Fault>{});
    SessionRecord s;
    for (int step = kFirstStep; step <= kLastStep; ++step) {
        sim.enter(step);
        for (const Point& p : step_points(step))
            s.set({step, p.id(), value_of(sim.read(p.id())), {}});
    }
    const std::vector<Entry> wrong{{12, "VT7:EC", Value::of(11.8), {}},
                                   {15, "M:Y+", Value::bad(), {}},
                                   {15, "M:Y-", Value::bad(), {}}};
    for (const Entry& e : wrong)
        s.set(e);
    // A point more the repair could change, a slip there read again right before it: when the
    // readings count again, the right one is the latest.
    const Point* other = nullptr;
    for (int step = kFirstStep; step <= kLastStep; ++step)
        for (const Point& p : step_points(step))
            if (!other && s.find(step, p.id())->value.kind == Value::Kind::Volts &&
                could_change({"VT7"}, step, p.id(), s.supply_volts) &&
                std::none_of(wrong.begin(), wrong.end(),
                             [&](const Entry& e) { return e.step == step && e.point == p.id(); }))
                other = &p;
    QVERIFY(other);
    const Entry right = *s.find(other->step, other->id());
    s.set({right.step, right.point, Value::of(right.value.volts < 1 ? 11.0 : 0.3), {}});
    QVERIFY(judge(*other, s.find(right.step, right.point)->value) != Verdict::Expected);
    s.retake(right);
    record_repair(s, {"VT7", "R:VT7"}, "2026-12-19T16:10:00");
    QVERIFY(coverage(s).measured < coverage(s).points); // set aside, not read yet
    for (const Entry& e : wrong)
        s.retake(e);
    QCOMPARE(int(check_repair(s, 0).state), int(RepairCheck::State::Idle));
    const QString line = QString::fromStdString(repaired_line(s));
    QVERIFY2(line.startsWith("Найдено: VT7, R:VT7; ремонт записан (19.12.2026 16:10), но "
                             "показание после него по-прежнему неверное: шаг "),
             qPrintable(line));
    QVERIFY2(!line.contains("исправлено") && !line.contains("после ремонта проверено"),
             qPrintable(line));
    QCOMPARE(coverage(s).measured, 87);
    QCOMPARE(coverage(s).expected, 84);
    QCOMPARE(QString::fromStdString(checked_line(s)), QString()); // walked whole
    record_repair(s, {"phases:Y"}, "2026-12-19T16:30:00");
    s.retake({15, "M:Y+", Value::ok(), {}});
    s.retake({15, "M:Y-", Value::ok(), {}});
    QCOMPARE(int(check_repair(s, 1).state), int(RepairCheck::State::Confirmed));
    QCOMPARE(int(check_repair(s, 0).state), int(RepairCheck::State::Idle));
    QCOMPARE(QString::fromStdString(repaired_line(s)).section(". ", 0, 0),
             QString("Найдено и исправлено: phases:Y (19.12.2026 16:30); после ремонта проверено "
                     "86 из 87 точек"));
}

// The readings an open VT7 reads otherwise go with its repair; those it could not change
// still count.
void TestRepairLoop::readings_a_repair_could_change_stop_counting() {
    SessionRecord s;
    s.set({12, "VT7:EC", Value::of(11.8), {}});
    s.set({0, "+5V", Value::of(5.0), {}});
    s.set({15, "M:Y+", Value::bad(), {}});
    s.retake({15, "M:Y+", Value::bad(), {}});
    record_repair(s, {"VT7", "R:VT7"}, "2026-12-19T16:10:00");
    QCOMPARE(s.readings.size(), std::size_t(1));
    QCOMPARE(s.readings[0].point, std::string("+5V"));
    QVERIFY(s.earlier.empty());
    QCOMPARE(s.repairs[0].before.size(), std::size_t(3));
    QVERIFY(could_change({"VT7"}, 12, "VT7:EC", board::kDefaultSupply));
    QVERIFY(!could_change({"VT7"}, 0, "+5V", board::kDefaultSupply));
}

void TestRepairLoop::how_much_was_checked_data() {
    QTest::addColumn<int>("read");
    QTest::addColumn<QString>("line");
    QTest::newRow("1") << 1 << "проверена 1 точка из 87: плата целиком не проверена";
    QTest::newRow("2") << 2 << "проверены 2 точки из 87: плата целиком не проверена";
    QTest::newRow("11") << 11 << "проверено 11 точек из 87: плата целиком не проверена";
    QTest::newRow("21") << 21 << "проверена 21 точка из 87: плата целиком не проверена";
    QTest::newRow("all") << 87 << "";
}

void TestRepairLoop::how_much_was_checked() {
    QFETCH(int, read);
    QFETCH(QString, line);
    SessionRecord s;
    for (int step = kFirstStep; step <= kLastStep && int(s.readings.size()) < read; ++step)
        for (const Point& p : step_points(step))
            if (int(s.readings.size()) < read)
                s.set({step, p.id(), Value::bad(), {}}); // wrong or refused: still read
    QCOMPARE(int(s.readings.size()), read);
    QCOMPARE(QString::fromStdString(checked_line(s)), line);
}

QTEST_GUILESS_MAIN(TestRepairLoop)
#include "test_repair_loop.moc"
