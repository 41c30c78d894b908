#include "workbench/workbench.h"

#include "board/bands.h"
#include "board/part_names.h"
#include "board/steps.h"
#include "diagnosis/wording.h"

#include <algorithm>

namespace qor {

namespace {

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

std::string joined(const std::vector<std::string>& lines, const char* between) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i)
        out += (i ? between : "") + lines[i];
    return out;
}

} // namespace

Workbench::Workbench(session::BenchSession::Clock clock) : bench_(std::move(clock)) {
    bench_.on_change([this](session::BenchSession::Change change) { session_changed(change); });
}

void Workbench::start(Guide* guide) {
    build();
    // The first point is the first to read, for the keys and the meter alike.
    if (!rows_.empty())
        listener_->select(selected_ = 0, Select::Shown);
    guide_ = guide;
    request_proposal();
}

bool Workbench::show_step(int step) {
    if (step == step_)
        return false;
    step_ = step;
    build();
    // The readings of the step the technician is at cost least: the proposal may move.
    request_proposal();
    // The new step's first point is the next to read.
    if (!rows_.empty())
        listener_->select(selected_ = 0, Select::Shown);
    return true;
}

void Workbench::build() {
    select_due_ = -1; // a row of the list that goes
    rows_.clear();
    others_.clear();
    for (const diagnosis::Point& p : diagnosis::step_points(step_))
        rows_.push_back(&p);
    for (const diagnosis::Point& p : diagnosis::other_points(step_)) {
        if (session().find(step_, p.id()) || added_.count({step_, p.id()}))
            rows_.push_back(&p);
        else
            others_.push_back({p.id(), p.id() + " — " + p.name + ", " +
                                           board::expecting(board::expected_short(
                                               p.band, session().supply_volts))});
    }
    refused_.clear();
    selected_ = -1;
    texts_.assign(rows_.size(), std::string());
    for (int row = 0; row < int(rows_.size()); ++row) {
        // The text is what was typed; a reading the meter gave shows greyed, as the placeholder.
        if (const diagnosis::Entry* e = session().find(step_, row_point(row).id());
            e && e->value.kind == diagnosis::Value::Kind::Volts &&
            e->source == diagnosis::Source::Hand)
            texts_[std::size_t(row)] = diagnosis::volts(e->value.volts, 2);
    }
    listener_->rows_built();
    show_verdicts();
    redraw();
}

int Workbench::row_of(const std::string& id) const {
    for (int row = 0; row < int(rows_.size()); ++row)
        if (rows_[std::size_t(row)]->id() == id)
            return row;
    return -1;
}

std::string Workbench::row_name(int row) const {
    const diagnosis::Point& point = row_point(row);
    return point.node->short_name + "\n" +
           board::expected_short(point.band, session().supply_volts);
}

std::string Workbench::row_tip(int row) const {
    const diagnosis::Point& point = row_point(row);
    std::string tip = point.id() + " — " + point.name +
                      "\nожидается: " + diagnosis::expected_text(point, session().supply_volts);
    if (const std::string hint = diagnosis::hint(point); !hint.empty())
        tip += "\n" + hint;
    return tip;
}

std::string Workbench::row_expected(int row) const {
    return diagnosis::expected_text(row_point(row), session().supply_volts);
}

std::string Workbench::row_verdict(int row) const {
    const diagnosis::Point& point = row_point(row);
    const diagnosis::Finding* f = diagnosis().find(step_, point.id());
    if (const auto refused = refused_.find(point.id()); !f && refused != refused_.end())
        return refused->second;
    return diagnosis::verdict_text(f ? f->verdict : diagnosis::Verdict::NotMeasured);
}

board::MarkKind Workbench::row_mark(int row) const {
    // Its reading's verdict, or where to measure while it has none.
    const diagnosis::Finding* f = diagnosis().find(step_, row_point(row).id());
    const diagnosis::Verdict v = f ? f->verdict : diagnosis::Verdict::NotMeasured;
    return v == diagnosis::Verdict::NotMeasured ? board::MarkKind::MeasureHere
                                                : diagnosis::mark_of(v);
}

bool Workbench::takes_volts(int row) const {
    // A yes/no check takes no volts, only the quick buttons.
    return !board::yes_no(row_point(row).band);
}

bool Workbench::typed_in(int row) const {
    return row >= 0 && row < int(texts_.size()) && !trimmed(texts_[std::size_t(row)]).empty();
}

std::string Workbench::kept_text(int row) const {
    const diagnosis::Entry* e = session().find(step_, row_point(row).id());
    if (!e || e->source != diagnosis::Source::Meter)
        return {};
    if (e->ohms)
        return board::volts(*e->ohms, 2) + " Ом";
    if (e->value.kind == diagnosis::Value::Kind::Volts)
        return board::volts(e->value.volts, 2) + " В";
    return {};
}

std::string Workbench::title() const {
    return "Шаг " + std::to_string(step_) +
           (rows_.empty() ? ": на этом шаге нечего измерять" : ": что измерить");
}

std::string Workbench::suspects_text() const {
    std::vector<std::string> why;
    const int row = selected_;
    if (row >= 0 && row < int(rows_.size())) {
        const diagnosis::Point& point = row_point(row);
        if (const diagnosis::Finding* f = diagnosis().find(step_, point.id())) {
            const bool volts = f->value.kind == diagnosis::Value::Kind::Volts;
            if (f->suspects.empty())
                why.push_back(volts ? point.name + ": " + diagnosis::value_text(f->value) +
                                          " — как ожидалось"
                                    : point.name + ": как ожидалось");
            else
                why.push_back(
                    point.name + ": " + diagnosis::value_text(f->value) + " (" +
                    board::expecting(diagnosis::expected_text(point, session().supply_volts)) +
                    ")");
            int n = 0;
            for (const diagnosis::Suspect& s : f->suspects)
                why.push_back(std::to_string(++n) + ". " + board::part_label(s.part) + " — " +
                              s.reason);
        }
    }
    // After the last step, the whole session stays in view under the selected row: every
    // reading not as expected, with its first suspects.
    if (step_ == kLastStep) {
        std::vector<std::string> all;
        for (const diagnosis::Finding& f : diagnosis().findings) {
            if (f.suspects.empty())
                continue;
            std::vector<std::string> parts;
            for (const diagnosis::Suspect& s : f.suspects)
                parts.push_back(board::part_label(s.part));
            all.push_back("шаг " + std::to_string(f.point->step) + ", " + f.point->name + ": " +
                          diagnosis::value_text(f.value) + " — " + joined(parts, ", "));
        }
        if (!all.empty()) {
            if (!why.empty()) {
                why.push_back({});
                why.push_back("Весь сеанс:");
            }
            why.insert(why.end(), all.begin(), all.end());
        }
    }
    // Above the suspects of the selected reading: what is wrong, and where to measure next.
    std::vector<std::string> text =
        diagnosis::guide_lines(diagnosis(), proposal_ ? &*proposal_ : nullptr, "Ctrl+N");
    if (!text.empty() && !why.empty())
        text.push_back({});
    text.insert(text.end(), why.begin(), why.end());
    return joined(text, "\n");
}

std::string Workbench::summary_text() const {
    if (diagnosis().total() == 0)
        return "Показаний пока нет";
    return (step_ == kLastStep ? "Итог: " : "") + diagnosis().summary();
}

void Workbench::chosen(int row) {
    selected_ = row;
    select_due_ = -1; // the technician's own move stands
    listener_->meter_changed();
    show_readings();
}

Workbench::Wants Workbench::meter_wants() const {
    const int row = selected_;
    if (row < 0 || row >= int(rows_.size()))
        return Wants::Nothing;
    // A reading typed there wins: the meter takes nothing for the row while it stands.
    if (typed_in(row))
        return Wants::Nothing;
    const diagnosis::Point& point = row_point(row);
    // The ground's continuity is a resistance; the other yes/no checks take nothing.
    if (point.band == board::Band::Continuity)
        return Wants::Ohms;
    return board::yes_no(point.band) ? Wants::Nothing : Wants::Volts;
}

bool Workbench::select_quietly(int row) {
    if (selected_ == row)
        return false;
    // What the selection shows is shown once, with the reading.
    selected_ = row;
    listener_->select(row, Select::Quiet);
    return true;
}

void Workbench::focus_row(int row) {
    if (row >= 0)
        selected_ = row;
    listener_->select(row, Select::Focus);
}

void Workbench::typed(int row, const std::string& text) {
    const diagnosis::Point& point = row_point(row);
    texts_[std::size_t(row)] = text;
    const bool moved = select_quietly(row);
    if (!moved)
        listener_->meter_changed(); // typed text or none: whether the meter may take the row
    const long shown = changes_shown_;
    const auto out = bench_.type(step_, point.id(), text);
    // Not a reading (yet): the old one is gone, and the row says why until it holds one.
    const bool was_refused = refused_.count(point.id()) > 0;
    const bool refused = out.kind == session::BenchSession::Outcome::Kind::Refused;
    if (refused)
        refused_[point.id()] = out.why;
    else
        refused_.erase(point.id());
    if (changes_shown_ != shown && !was_refused && !refused)
        return; // the session's change has shown it all
    show_verdicts();
    if (moved)
        redraw();
}

void Workbench::given(int row, diagnosis::Value value) {
    const diagnosis::Point& point = row_point(row);
    if (value.kind != diagnosis::Value::Kind::Volts && takes_volts(row)) {
        texts_[std::size_t(row)].clear();
        listener_->entry_cleared(row);
    }
    // While the motors turn the selection's repaint waits too: it costs the ticks most.
    if (!jogging_)
        select_quietly(row);
    else if (row != selected_)
        select_due_ = row;
    refused_.erase(point.id());
    bench_.give(step_, point.id(), value);
}

void Workbench::meter_taken(double value, bool ohms) {
    const int row = selected_;
    if (row < 0 || row >= int(rows_.size()))
        return;
    const diagnosis::Point& point = row_point(row);
    if (ohms != (point.band == board::Band::Continuity))
        return; // the row changed under the value
    // A reading typed in the row wins over the meter's.
    if (typed_in(row))
        return;
    // The ground's resistance is kept beside its yes/no.
    const diagnosis::Value v = !ohms                            ? diagnosis::Value::of(value)
                               : value < board::kContinuityOhms ? diagnosis::Value::ok()
                                                                : diagnosis::Value::bad();
    const int step = step_;
    const std::string id = point.id();
    const auto out = bench_.give(step, id, v, diagnosis::Source::Meter,
                                 ohms ? std::optional<double>(value) : std::nullopt);
    if (out.kind == session::BenchSession::Outcome::Kind::Refused) {
        refused_[id] = out.why;
        show_verdicts();
        listener_->heard(false);
        return;
    }
    refused_.erase(id);
    const diagnosis::Finding* f = diagnosis().find(step, id);
    listener_->heard(f && f->verdict == diagnosis::Verdict::Expected);
    // The next row of the same step; another step only when the technician asks.
    if (step == step_ && row + 1 < int(rows_.size()))
        focus_row(row + 1);
}

void Workbench::add_other_point(const std::string& id) {
    const diagnosis::Point* point = diagnosis::find_point(step_, id);
    if (!point)
        return;
    if (std::find(rows_.begin(), rows_.end(), point) == rows_.end()) {
        added_.insert({step_, id});
        build();
    }
    if (const int row = row_of(id); row >= 0)
        focus_row(row);
}

bool Workbench::act(BenchAction action) {
    const int row = selected_;
    switch (action) {
    case BenchAction::Back:
        listener_->step_wanted(false);
        break;
    case BenchAction::Next:
        listener_->step_wanted(true);
        break;
    case BenchAction::Stop:
        listener_->stop_wanted();
        break;
    case BenchAction::AsExpected:
        check_row(true);
        break;
    case BenchAction::NotSo:
        check_row(false);
        break;
    case BenchAction::Enter:
        advance_from(row);
        break;
    case BenchAction::RowUp:
        if (row > 0)
            focus_row(row - 1);
        break;
    case BenchAction::RowDown:
        if (row + 1 < int(rows_.size()))
            focus_row(row + 1);
        break;
    case BenchAction::Repaired:
        return repair_found();
    case BenchAction::Jog: {
        // At the jog step a motor's row turns its motor.
        if (row < 0 || step_ != kJogStep)
            break;
        const board::Node& node = *row_point(row).node;
        if (node.stage == board::Stage::Motor)
            listener_->jog_wanted(node.axis, node.turn);
        break;
    }
    }
    return true;
}

void Workbench::check_row(bool as_expected) {
    const int row = selected_;
    if (row < 0)
        return;
    given(row, as_expected ? diagnosis::Value::ok() : diagnosis::Value::bad());
    // The guide's row stays selected: Enter goes on to the guide's next point.
    if (row + 1 < int(rows_.size()) && !guided_row(row))
        focus_row(row + 1);
}

void Workbench::entered(int step, int row) {
    bench_.end_typing();
    // After the entry has said all it says of Enter: the reading first, then the move. The
    // row is known by its point: the guide's answer meanwhile may give its own point a row
    // above it.
    const std::string point = row >= 0 && row < int(rows_.size()) ? row_point(row).id() : "";
    const auto move = [this, step, point] {
        if (const int now = row_of(point); step == step_ && now >= 0)
            advance_from(now);
    };
    if (later_)
        later_(move);
    else
        move();
}

void Workbench::advance_from(int row) {
    // An entry's Enter comes twice, from the entry and, ignored by it, from the list: the
    // second finds the selection moved on already.
    if (row != selected_)
        return;
    // In the row the guide proposed, once it holds a reading, the guide leads on: its next
    // point, as Ctrl+N, once it has weighed the reading.
    if (guided_row(row) && session().find(step_, row_point(row).id())) {
        if (proposing())
            take_when_proposed_ = true;
        else
            take_proposal();
        return;
    }
    if (row + 1 < int(rows_.size()))
        focus_row(row + 1);
    else
        listener_->step_wanted(true);
}

void Workbench::set_proposed_point(int step, const std::string& point) {
    proposed_step_ = step;
    proposed_point_ = point;
}

void Workbench::take_proposal() {
    // Nothing proposed yet: the key does nothing.
    if (proposed_step_ < 0)
        return;
    const int target = proposed_step_;
    // The step changes as Back and Next change it, each entry writing its bytes.
    for (int guard = 0; step_ != target && guard <= kLastStep; ++guard)
        listener_->step_wanted(step_ < target);
    if (step_ != target)
        return;
    // A point the step does not ask for gets its row.
    add_other_point(proposed_point_);
    guided_ = {proposed_step_, proposed_point_};
}

bool Workbench::guided_row(int row) const {
    return row >= 0 && row < int(rows_.size()) && guided_.first == step_ &&
           guided_.second == row_point(row).id();
}

bool Workbench::can_repair() const {
    return proposal_ && proposal_->kind == diagnosis::Proposal::Kind::Found && !proposing();
}

bool Workbench::repair_found() {
    if (!can_repair() || !bench_.repaired(proposal_->parts))
        return false;
    // The rows lose the readings the repair set aside; the row in hand stays in hand.
    const std::string point = selected_ >= 0 ? row_point(selected_).id() : std::string();
    build();
    if (const int row = row_of(point); row >= 0)
        focus_row(row);
    return true;
}

void Workbench::session_changed(session::BenchSession::Change change) {
    using Change = session::BenchSession::Change;
    ++changes_shown_;
    request_proposal();
    switch (change) {
    case Change::Whole:
        // Another board: its own readings say which other points have rows. Its first point
        // is the next to read, from the keyboard at once, as after the step's first entry.
        added_.clear();
        listener_->settings_changed();
        build();
        if (!rows_.empty())
            focus_row(0);
        return;
    case Change::Settings:
        listener_->settings_changed();
        // The supply moves the closed transistor's band.
        listener_->texts_changed();
        break;
    case Change::Readings:
        show_readings();
        return;
    }
    show_verdicts();
    redraw();
}

void Workbench::show_readings() {
    if (jogging_) {
        verdicts_due_ = true;
        return;
    }
    show_verdicts();
    redraw();
}

void Workbench::show_verdicts() {
    listener_->verdicts_changed();
}

void Workbench::redraw() {
    listener_->redraw();
}

void Workbench::set_jogging(bool on) {
    jogging_ = on;
    if (on)
        return;
    // After the tick that stopped the motors is done with; a jog begun meanwhile keeps it
    // waiting for its own end.
    if (later_)
        later_([this] { catch_up(); });
    else
        catch_up();
}

void Workbench::catch_up() {
    if (jogging_)
        return;
    if (const int row = std::exchange(select_due_, -1); row >= 0)
        select_quietly(row);
    if (proposal_due_ && !proposing_)
        request_proposal();
    if (!std::exchange(verdicts_due_, false))
        return;
    show_verdicts();
    redraw();
}

void Workbench::request_proposal() {
    if (!guide_)
        return;
    // While the motors turn the guide's thread would take the core the ticks want.
    if (proposing_ || jogging_) {
        proposal_due_ = true;
        return;
    }
    proposing_ = true;
    proposal_due_ = false;
    // The guide gets a copy: the session goes on changing while it works.
    guide_->ask(session(), step_);
}

void Workbench::proposal_ready(const diagnosis::Proposal& proposal) {
    proposing_ = false;
    ++proposals_;
    proposal_ = proposal;
    const bool take = std::exchange(take_when_proposed_, false);
    if (proposal.kind == diagnosis::Proposal::Kind::Next)
        set_proposed_point(proposal.point->step, proposal.point->id());
    else
        set_proposed_point(-1, {});
    if (jogging_)
        verdicts_due_ = true;
    else
        show_verdicts();
    if (proposal_due_) {
        // A reading came meanwhile: Enter waits for the answer to it.
        take_when_proposed_ = take;
        request_proposal();
    } else if (take) {
        take_proposal();
    }
}

} // namespace qor
