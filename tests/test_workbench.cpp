// The bench's rules without a widget: a fake main window that enters the steps asked for, a
// fake guide that answers when told, and the event loop's next turn run by hand.
#include "board/steps.h"
#include "session/session_file.h"
#include "workbench/workbench.h"

#include <QtTest>

#include <deque>

using namespace qor;

namespace {

struct Rig : Workbench::Listener, Workbench::Guide {
    Workbench bench{[] { return std::string("2026-12-15T10:00:00"); }};
    std::deque<std::function<void()>> later;
    std::vector<std::pair<diagnosis::SessionRecord, int>> asked;
    int verdicts_shown = 0;
    std::vector<std::pair<Axis, Direction>> jogs;
    std::vector<bool> heard_;
    std::vector<std::pair<int, Workbench::Select>> selects;

    Rig() {
        bench.set_listener(this);
        bench.set_later([this](std::function<void()> fn) { later.push_back(std::move(fn)); });
        bench.start(this);
    }
    void ask(diagnosis::SessionRecord session, int step) override {
        asked.emplace_back(std::move(session), step);
    }
    // The guide's answer to the last question.
    void answer() {
        const auto [session, step] = asked.back();
        bench.proposal_ready(diagnosis::propose(session, step));
    }
    void run_later() {
        while (!later.empty()) {
            auto fn = std::move(later.front());
            later.pop_front();
            fn();
        }
    }
    // The main window's Back and Next: the step it enters comes back to the bench.
    void step_wanted(bool next) override {
        const int to = bench.step() + (next ? 1 : -1);
        if (to >= kFirstStep && to <= kLastStep)
            bench.show_step(to);
    }
    void verdicts_changed() override { ++verdicts_shown; }
    void select(int row, Workbench::Select how) override { selects.emplace_back(row, how); }
    void jog_wanted(Axis a, Direction d) override { jogs.emplace_back(a, d); }
    void heard(bool expected) override { heard_.push_back(expected); }
    // The first step after the first with at least three rows, each taking volts.
    static int volts_step() {
        for (int s = kFirstStep + 1; s <= kLastStep; ++s) {
            int n = 0;
            for (const diagnosis::Point& p : diagnosis::step_points(s))
                n += !board::yes_no(p.band);
            if (n >= 3 && n == int(diagnosis::step_points(s).size()))
                return s;
        }
        return -1;
    }
};

BenchAction parse(QChar c) {
    switch (c.toLatin1()) {
    case '+':
        return BenchAction::AsExpected;
    case '*':
        return BenchAction::NotSo;
    case 'E':
        return BenchAction::Enter;
    case 'U':
        return BenchAction::RowUp;
    case 'D':
        return BenchAction::RowDown;
    case '<':
        return BenchAction::Back;
    default:
        return BenchAction::Next;
    }
}

} // namespace

class TestWorkbench : public QObject {
    Q_OBJECT
private slots:
    void key_sequences_data();
    void key_sequences();
    void readings_in();
    void jog_gate();
    void guide_leads_on();
    void enter_follows_the_guide_when_rows_move();
    void another_session_starts_at_its_first_row_data();
    void another_session_starts_at_its_first_row();
};

void TestWorkbench::key_sequences_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("step");         // from the volts step; -1: the step before it
    QTest::addColumn<int>("selected");     // the row selected after
    QTest::addColumn<int>("readings");     // readings in the session after
    QTest::addColumn<QString>("verdicts"); // row 0, row 1: E expected, X not so, - none
    QTest::newRow("+ moves on") << "+" << 0 << 1 << 1 << "E-";
    QTest::newRow("* then +") << "*+" << 0 << 2 << 2 << "XE";
    QTest::newRow("up and down") << "DDU" << 0 << 1 << 0 << "--";
    QTest::newRow("enter, enter") << "EE" << 0 << 2 << 0 << "--";
    QTest::newRow("up at the top stays") << "U" << 0 << 0 << 0 << "--";
    QTest::newRow("next then back") << "><" << 0 << 0 << 0 << "--";
    QTest::newRow("back") << "<" << -1 << 0 << 0 << "";
    QTest::newRow("a reading stays on the step") << "+><" << 0 << 0 << 1 << "E-";
    QTest::newRow("enter past the last row") << "EEEE" << 1 << 0 << 0 << "";
    QTest::newRow("* in the last row stays there") << "DDD*" << 0 << 3 << 1 << "--";
}

void TestWorkbench::key_sequences() {
    QFETCH(QString, keys);
    QFETCH(int, step);
    QFETCH(int, selected);
    QFETCH(int, readings);
    QFETCH(QString, verdicts);
    Rig rig;
    const int start = Rig::volts_step();
    QVERIFY(start > kFirstStep);
    rig.bench.show_step(start);
    QCOMPARE(rig.bench.selected(), 0);
    for (QChar c : keys)
        rig.bench.act(parse(c));
    QCOMPARE(rig.bench.step(), step < 0 ? start - 1 : start + step);
    QCOMPARE(rig.bench.selected(), selected);
    QCOMPARE(int(rig.bench.session().readings.size()), readings);
    for (int row = 0; row < verdicts.size(); ++row) {
        const diagnosis::Finding* f =
            rig.bench.diagnosis().find(rig.bench.step(), rig.bench.row_point(row).id());
        const QChar want = verdicts[row];
        QCOMPARE(f ? (f->verdict == diagnosis::Verdict::Expected ? QChar('E') : QChar('X'))
                   : QChar('-'),
                 want);
    }
}

void TestWorkbench::readings_in() {
    Rig rig;
    const int step = Rig::volts_step();
    rig.bench.show_step(step);
    // Typed text that is no reading: refused, the row says why, nothing kept.
    rig.bench.typed(0, "abc");
    QVERIFY(rig.bench.row_verdict(0) != diagnosis::verdict_text(diagnosis::Verdict::NotMeasured));
    QVERIFY(!rig.bench.session().find(step, rig.bench.row_point(0).id()));
    QVERIFY(rig.bench.typed_in(0));
    QCOMPARE(rig.bench.meter_wants(), Workbench::Wants::Nothing); // typed text wins
    // A number: taken, the refusal gone.
    rig.bench.typed(0, "0,0");
    QVERIFY(rig.bench.session().find(step, rig.bench.row_point(0).id()));
    QCOMPARE(rig.bench.row_verdict(0),
             diagnosis::verdict_text(
                 rig.bench.diagnosis().find(step, rig.bench.row_point(0).id())->verdict));
    // Enter in the entry moves on once the entry is done with the key; an entry of a list
    // that has gone (another step's) moves nothing.
    rig.bench.entered(step, 0);
    rig.bench.entered(step + 1, 1);
    QCOMPARE(rig.bench.selected(), 0);
    rig.run_later();
    QCOMPARE(rig.bench.selected(), 1);
    // The meter's value goes to the selected row unless text is typed there; then next row.
    QCOMPARE(rig.bench.meter_wants(), Workbench::Wants::Volts);
    rig.bench.meter_taken(1.5, false);
    QCOMPARE(rig.heard_.size(), std::size_t(1));
    QCOMPARE(rig.bench.kept_text(1), std::string("1,50 В"));
    QCOMPARE(rig.bench.selected(), 2);
    // Ohms: the ground's continuity, below the limit ok, above it not.
    for (int s = kFirstStep; s <= kLastStep; ++s) {
        rig.bench.show_step(s);
        for (int row = 0; row < rig.bench.rows(); ++row) {
            if (rig.bench.row_point(row).band != board::Band::Continuity)
                continue;
            rig.bench.chosen(row);
            QCOMPARE(rig.bench.meter_wants(), Workbench::Wants::Ohms);
            rig.bench.meter_taken(board::kContinuityOhms + 5, false); // volts: the row changed
            QVERIFY(!rig.bench.session().find(s, rig.bench.row_point(row).id()));
            rig.bench.meter_taken(board::kContinuityOhms + 5, true);
            QCOMPARE(rig.bench.session().find(s, rig.bench.row_point(row).id())->value.kind,
                     diagnosis::Value::bad().kind);
            rig.bench.chosen(row);
            rig.bench.meter_taken(0.3, true);
            QCOMPARE(rig.bench.session().find(s, rig.bench.row_point(row).id())->value.kind,
                     diagnosis::Value::ok().kind);
            QCOMPARE(rig.bench.kept_text(row), std::string("0,30 Ом"));
            return;
        }
    }
    QFAIL("no continuity row on any step");
}

void TestWorkbench::jog_gate() {
    Rig rig;
    rig.answer();
    rig.bench.show_step(kJogStep);
    QVERIFY(rig.bench.rows() >= 2);
    const std::size_t asked = rig.asked.size();
    rig.answer();
    QVERIFY(!rig.bench.proposing());
    // A motor's row turns its motor.
    for (int row = 0; row < rig.bench.rows(); ++row)
        if (rig.bench.row_point(row).node->stage == board::Stage::Motor) {
            rig.bench.chosen(row);
            rig.bench.act(BenchAction::Jog);
            QCOMPARE(rig.jogs.size(), std::size_t(1));
            QCOMPARE(rig.jogs[0].first, rig.bench.row_point(row).node->axis);
            break;
        }
    rig.bench.chosen(0);
    rig.bench.set_jogging(true);
    const int shown = rig.verdicts_shown;
    // A button's reading in another row during the jog: kept at once, shown after it.
    rig.bench.given(1, diagnosis::Value::ok());
    QVERIFY(rig.bench.session().find(kJogStep, rig.bench.row_point(1).id()));
    QCOMPARE(rig.verdicts_shown, shown);
    QVERIFY(rig.bench.verdicts_due());
    QCOMPARE(rig.bench.select_due(), 1);
    QCOMPARE(rig.bench.selected(), 0);
    // The guide is not asked while the motors turn.
    QCOMPARE(rig.asked.size(), asked);
    QVERIFY(rig.bench.proposal_due());
    QVERIFY(rig.bench.proposing());
    // The jog's end catches up at the next turn of the loop, not inside the tick.
    rig.bench.set_jogging(false);
    QCOMPARE(rig.verdicts_shown, shown);
    rig.run_later();
    QVERIFY(rig.verdicts_shown > shown);
    QVERIFY(!rig.bench.verdicts_due());
    QCOMPARE(rig.bench.select_due(), -1);
    QCOMPARE(rig.bench.selected(), 1);
    QCOMPARE(rig.asked.size(), asked + 1);
    // A jog begun before the catch-up keeps it waiting for its own end.
    rig.bench.set_jogging(true);
    rig.bench.given(0, diagnosis::Value::bad());
    rig.bench.set_jogging(false);
    rig.bench.set_jogging(true);
    const int before = rig.verdicts_shown;
    rig.run_later();
    QCOMPARE(rig.verdicts_shown, before);
    QVERIFY(rig.bench.verdicts_due());
    // The technician's own move drops the row the button left due.
    rig.bench.given(1, diagnosis::Value::bad());
    rig.bench.chosen(0);
    QCOMPARE(rig.bench.select_due(), -1);
}

void TestWorkbench::guide_leads_on() {
    Rig rig;
    // Nothing proposed yet: Ctrl+N does nothing.
    rig.bench.take_proposal();
    QCOMPARE(rig.bench.step(), kFirstStep);
    rig.answer();
    const diagnosis::Proposal first = *rig.bench.proposal();
    QCOMPARE(first.kind, diagnosis::Proposal::Kind::Next);
    // Ctrl+N goes to the point's step through Back and Next and selects its row.
    rig.bench.take_proposal();
    QCOMPARE(rig.bench.step(), first.point->step);
    const int row = rig.bench.row_of(first.point->id());
    QVERIFY(row >= 0);
    QCOMPARE(rig.bench.selected(), row);
    QVERIFY(rig.bench.guided_row(row));
    // * in the guide's row keeps it selected; Enter waits for the guide's answer, then goes
    // where it says (a lone wrong reading may be asked for again).
    rig.bench.act(BenchAction::NotSo);
    QCOMPARE(rig.bench.selected(), row);
    QVERIFY(rig.bench.proposing());
    rig.bench.act(BenchAction::Enter);
    QCOMPARE(rig.bench.selected(), row);
    rig.answer();
    const diagnosis::Proposal next = *rig.bench.proposal();
    QCOMPARE(next.kind, diagnosis::Proposal::Kind::Next);
    QCOMPARE(rig.bench.step(), next.point->step);
    QCOMPARE(rig.bench.row_point(rig.bench.selected()).id(), next.point->id());
    // The guide's line names the key that takes its point.
    QVERIFY(rig.bench.suspects_text().find("Ctrl+N") != std::string::npos);
}

// Enter in an entry comes twice: from the entry, its move left for the loop's next turn, and
// from the list at once. Where the guide's answer to the reading gives its point a row above
// the one read, the rows move between the two: the late move must not take the row below the
// guide's point for the row read.
void TestWorkbench::enter_follows_the_guide_when_rows_move() {
    int step = -1;
    for (int s = kFirstStep; s <= kLastStep && step < 0; ++s) {
        const std::vector<diagnosis::Point>& others = diagnosis::other_points(s);
        if (others.size() >= 2 && !board::yes_no(others[0].band) && !board::yes_no(others[1].band))
            step = s;
    }
    QVERIFY(step >= 0);
    const diagnosis::Point& above = diagnosis::other_points(step)[0];
    const diagnosis::Point& read = diagnosis::other_points(step)[1];
    const auto proposing = [](const diagnosis::Point& at) {
        diagnosis::Proposal p;
        p.point = &at;
        p.why = "test";
        return p;
    };
    Rig rig;
    rig.bench.proposal_ready(proposing(read));
    rig.bench.take_proposal();
    QCOMPARE(rig.bench.step(), step);
    const int row = rig.bench.row_of(read.id());
    QCOMPARE(rig.bench.selected(), row);
    rig.bench.typed(row, "0,3");
    QVERIFY(rig.bench.proposing());
    rig.bench.entered(step, row);
    rig.bench.act(BenchAction::Enter);
    rig.bench.proposal_ready(proposing(above));
    QCOMPARE(rig.bench.row_of(above.id()), row); // its row is where the one read was
    rig.run_later();
    QCOMPARE(rig.bench.row_point(rig.bench.selected()).id(), above.id());
}

void TestWorkbench::another_session_starts_at_its_first_row_data() {
    QTest::addColumn<bool>("opened"); // a session opened from its file, else a new one
    QTest::newRow("new session") << false;
    QTest::newRow("session opened") << true;
}

// Another session in place of this one: the step's first row is selected with the keyboard in
// it, as at the start, so that + gives its reading there without a row chosen by hand.
void TestWorkbench::another_session_starts_at_its_first_row() {
    QFETCH(bool, opened);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("board.json"));
    Rig rig;
    const int step = Rig::volts_step();
    rig.bench.show_step(step);
    rig.bench.chosen(1);
    rig.bench.act(BenchAction::NotSo);
    session::save_session(path, rig.bench.session());
    rig.bench.chosen(2);
    rig.selects.clear();
    if (opened)
        rig.bench.bench().open(path.toStdString());
    else
        rig.bench.bench().begin_new();
    QCOMPARE(rig.bench.step(), step);
    QCOMPARE(rig.bench.selected(), 0);
    QVERIFY(!rig.selects.empty());
    QCOMPARE(rig.selects.back().first, 0);
    QCOMPARE(int(rig.selects.back().second), int(Workbench::Select::Focus));
    rig.bench.act(BenchAction::AsExpected);
    const diagnosis::Finding* f = rig.bench.diagnosis().find(step, rig.bench.row_point(0).id());
    QVERIFY(f);
    QCOMPARE(f->verdict, diagnosis::Verdict::Expected);
    // The opened session keeps its own reading; a new one has only the one just given.
    QCOMPARE(int(rig.bench.session().readings.size()), opened ? 2 : 1);
}

QTEST_GUILESS_MAIN(TestWorkbench)
#include "test_workbench.moc"
