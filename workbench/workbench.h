#pragma once

#include "board/data_byte.h"
#include "board/marks.h"
#include "diagnosis/guide.h"
#include "diagnosis/step_points.h"
#include "session/bench_session.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qor {

// What a key or a button of the board window asks the bench to do.
enum class BenchAction {
    Back,
    Next,
    Stop,
    AsExpected,
    NotSo,
    Enter,
    RowUp,
    RowDown,
    Jog,
    Repaired
};

// The board window's rules without a widget: the step in hand and its check list (the step's
// points, then the other points the step decides that hold a reading or were given a row), each
// row's texts and mark, the readings that come in (typed, yes/no, the meter's steady value) and
// why a text is no reading, the selection, what each key does, and the jog gate: while the
// motors turn readings are taken at once, but what shows them waits for the jog's end. It owns
// the bench session and asks the guide what to measure next, one question at a time.
class Workbench {
public:
    // How the selection moves: Quiet shows nothing yet, Shown shows it, Focus also puts the
    // keyboard into the row (its entry where it takes one).
    enum class Select { Quiet, Shown, Focus };
    // What the meter takes for the selected row.
    enum class Wants { Nothing, Volts, Ohms };

    // Told of every change, on the thread that made it.
    class Listener {
    public:
        virtual ~Listener() = default;
        // The rows are new: another step, a row added, another session.
        virtual void rows_built() {}
        // The rows' names and expected texts (the supply moved them).
        virtual void texts_changed() {}
        // The verdicts, the suspects, the summary and the rings.
        virtual void verdicts_changed() {}
        // The drawing: rings or the lit path moved.
        virtual void redraw() {}
        // The supply, the board's name and the report's head as the session has them.
        virtual void settings_changed() {}
        virtual void select(int /*row*/, Select /*how*/) {}
        // What the meter takes may have changed (text typed or cleared in the selected row).
        virtual void meter_changed() {}
        virtual void entry_cleared(int /*row*/) {}
        // Asked of the main window: its handlers write the bytes, then show_step follows.
        virtual void step_wanted(bool /*next*/) {}
        virtual void stop_wanted() {}
        virtual void jog_wanted(Axis, Direction) {}
        // A meter's reading was taken (as expected or not) or refused (false).
        virtual void heard(bool /*expected*/) {}
    };
    // Works out what to measure next, on a copy of the session, and answers through
    // proposal_ready() on the bench's thread, later.
    class Guide {
    public:
        virtual ~Guide() = default;
        virtual void ask(diagnosis::SessionRecord session, int step) = 0;
    };
    // Runs a call after the one now running is done with (the event loop's next turn).
    using Later = std::function<void(std::function<void()>)>;

    explicit Workbench(session::BenchSession::Clock clock = {});
    Workbench(const Workbench&) = delete;
    Workbench& operator=(const Workbench&) = delete;

    void set_listener(Listener* listener) { listener_ = listener ? listener : &none_; }
    void set_later(Later later) { later_ = std::move(later); }
    // Builds the first step's rows, selects the first and asks the guide its first question.
    void start(Guide* guide);

    session::BenchSession& bench() { return bench_; }
    const diagnosis::SessionRecord& session() const { return bench_.session(); }
    const diagnosis::Diagnosis& diagnosis() const { return bench_.diagnosis(); }

    // The step in hand; false where it was already.
    bool show_step(int step);
    int step() const { return step_; }
    int rows() const { return int(rows_.size()); }
    const diagnosis::Point& row_point(int row) const { return *rows_[std::size_t(row)]; }
    int row_of(const std::string& id) const;
    // The row's first column: the short name and, under it, what a good board shows there.
    std::string row_name(int row) const;
    std::string row_tip(int row) const;
    std::string row_expected(int row) const;
    // The row's verdict, or why its text is no reading while it holds none.
    std::string row_verdict(int row) const;
    board::MarkKind row_mark(int row) const;
    // What the row's entry holds: typed text, or a hand reading of volts.
    const std::string& row_text(int row) const { return texts_[std::size_t(row)]; }
    bool takes_volts(int row) const;
    // Text typed in a row's entry wins over the meter for that row.
    bool typed_in(int row) const;
    // What an empty entry shows: the meter's reading kept at its point, if any.
    std::string kept_text(int row) const;
    // "Шаг 3: что измерить".
    std::string title() const;
    // The points of the step that have no row: id and a line for "Другая точка…".
    const std::vector<std::pair<std::string, std::string>>& other_points() const { return others_; }
    // The guide's lines, then the selected reading's culprits; after the last step, the whole
    // session's.
    std::string suspects_text() const;
    std::string summary_text() const;

    // The selection as the window shows it (-1 for none); chosen() when it moved there, the
    // meter and the readings follow.
    int selected() const { return selected_; }
    void chosen(int row);
    Wants meter_wants() const;

    // Readings in.
    void typed(int row, const std::string& text);
    void given(int row, diagnosis::Value value);
    // The meter's steady value for the selected row: volts, or ohms (the ground's continuity).
    void meter_taken(double value, bool ohms);
    // A point the step decides but has no row for: it gets one, selected.
    void add_other_point(const std::string& id);

    // What a key does; false where it does nothing here (left to the widget).
    bool act(BenchAction action);
    // Enter in a row's entry of the step given: what is typed there next is a reading taken
    // again, and the selection moves on after the entry is done with the key.
    void entered(int step, int row);
    // Enter in the row (the entry's, once it has taken the reading).
    void advance_from(int row);
    // Ctrl+N: the guide's point, at its step.
    void take_proposal();
    void set_proposed_point(int step, const std::string& point);
    bool guided_row(int row) const;
    // "Исправлено": the parts the guide found were repaired. Only while it shows them found and
    // is not weighing a reading (what it found may still change); false where it did nothing.
    bool can_repair() const;
    bool repair_found();

    // The jog gate.
    void set_jogging(bool on);
    bool jogging() const { return jogging_; }
    bool verdicts_due() const { return verdicts_due_; }
    int select_due() const { return select_due_; }
    bool proposal_due() const { return proposal_due_; }
    bool proposing() const { return proposing_ || proposal_due_; }
    long proposals() const { return proposals_; }
    const std::optional<diagnosis::Proposal>& proposal() const { return proposal_; }
    void proposal_ready(const diagnosis::Proposal& proposal);

private:
    void build();
    bool select_quietly(int row);
    void focus_row(int row);
    void check_row(bool as_expected);
    void session_changed(session::BenchSession::Change change);
    void show_readings();
    void show_verdicts();
    void redraw();
    void catch_up();
    void request_proposal();

    session::BenchSession bench_;
    Listener none_;
    Listener* listener_ = &none_;
    Later later_;
    Guide* guide_ = nullptr;
    int step_ = 0;
    std::vector<const diagnosis::Point*> rows_;   // the check list's points, row by row
    std::vector<std::string> texts_;              // the entries' texts, row by row
    std::set<std::pair<int, std::string>> added_; // other points given a row, by step
    std::vector<std::pair<std::string, std::string>> others_;
    // Why the text in an entry of this step's list is no reading, by point.
    std::map<std::string, std::string> refused_;
    int selected_ = -1;
    long changes_shown_ = 0;
    int proposed_step_ = -1;
    std::string proposed_point_;
    std::optional<diagnosis::Proposal> proposal_; // none until the guide's first answer
    std::pair<int, std::string> guided_{-1, {}};  // the step and point Ctrl+N went to last
    bool take_when_proposed_ = false;             // Enter in that row waits for the guide
    bool jogging_ = false;
    bool verdicts_due_ = false; // readings came during a jog
    // The row a button gave a reading in during a jog, until the selection moves otherwise.
    int select_due_ = -1;
    bool proposing_ = false;    // a proposal is being worked out
    bool proposal_due_ = false; // the session changed meanwhile
    long proposals_ = 0;
};

} // namespace qor
