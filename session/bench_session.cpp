/*
 * Turns typed text and given values into entries of one session record, and keeps the cached
 * diagnosis, the kept file and the listeners in step with it. Typed text is parsed and handed to
 * give, which checks an entry before storing it. Edits end in changed, which drops the diagnosis,
 * passes the record to the keeper and only then tells the listeners. Replacing the whole record
 * goes through take, which tells the listeners but writes nothing, so open and begin_new make
 * their own keeper calls around it.
 */
#include "session/bench_session.h"

#include "board/faults.h"
#include "diagnosis/repair.h"
#include "session/keeper.h"
#include "session/session_file.h"

#include <QDateTime>

#include <charconv>
#include <cmath>
#include <limits>

namespace qor::session {
namespace {

using diagnosis::Entry;
using diagnosis::Value;

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The result is a view into the caller's text and lives no longer than it; text of blanks alone
// comes back empty.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Compares bytes, so a Cyrillic "В", two bytes in UTF-8, goes whole or not at all. On false s is
// untouched.
bool chop(std::string_view& s, std::string_view tail) {
    if (s.size() < tail.size() || s.substr(s.size() - tail.size()) != tail)
        return false;
    s.remove_suffix(tail.size());
    return true;
}

std::string now_iso() {
    return QDateTime::currentDateTime().toString(Qt::ISODate).toStdString();
}

} // namespace

// Takes off blanks, then one unit, then the blanks before the unit, then one sign: "-3,20 В"
// becomes "-3,20", then "3.20" and a minus, giving -3.2. A blank after the sign or a second unit
// reaches the digit loop and makes it no number.
std::optional<double> typed_volts(std::string_view text) {
    std::string_view s = trimmed(text);
    for (std::string_view unit : {"В", "в", "V", "v"})
        if (chop(s, unit))
            break;
    s = trimmed(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    } else if (s.substr(0, 3) == "−") {
        negative = true;
        s.remove_prefix(3);
    }
    std::string digits;
    int separators = 0, figures = 0;
    for (char c : s) {
        if (c >= '0' && c <= '9') {
            ++figures;
            digits += c;
        } else if (c == ',' || c == '.') {
            ++separators;
            // from_chars knows only the dot, whatever the locale, so a comma is rewritten.
            digits += '.';
        } else {
            return std::nullopt;
        }
    }
    if (figures == 0 || separators > 1)
        return std::nullopt;
    double v = 0;
    const auto [end, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), v, std::chars_format::fixed);
    if (end != digits.data() + digits.size())
        return std::nullopt;
    // from_chars leaves v as it was on this error, so it has to be set here.
    if (ec == std::errc::result_out_of_range)
        v = std::numeric_limits<double>::infinity(); // a number, and far beyond any reading
    return negative ? -v : v;
}

BenchSession::BenchSession(Clock clock) : clock_(clock ? std::move(clock) : Clock(now_iso)) {
    session_.started = clock_();
}

// The reference points into the cache: the next change or take ends its life, so callers ask again
// instead of holding it.
const diagnosis::Diagnosis& BenchSession::diagnosis() const {
    if (!diagnosis_)
        diagnosis_ = diagnosis::diagnose(session_);
    return *diagnosis_;
}

BenchSession::Outcome BenchSession::type(int step, std::string_view point, std::string_view text) {
    const std::pair<int, std::string> at{step, std::string(point)};
    // The first text at a point sets the older reading aside; later texts at the same point skip
    // this. Typing "3", "3,", "3,2" gives 3, 3 and 3.2, each overwriting the last, and leaves one
    // reading.
    if (typing_ != at) {
        typing_ = at;
        if (session_.set_aside(step, point))
            changed(Change::Readings);
    }
    if (trimmed(text).empty()) {
        remove(step, point);
        return {Outcome::Kind::Removed, {}};
    }
    const std::optional<double> volts = typed_volts(text);
    const Outcome out =
        volts ? give(step, point, Value::of(*volts)) : Outcome{Outcome::Kind::Refused, "не число"};
    // typing_ stays set, so correcting the text goes on with the same reading and does not start
    // another.
    if (out.kind == Outcome::Kind::Refused)
        remove(step, point); // the entry no longer shows it
    return out;
}

BenchSession::Outcome BenchSession::give(int step, std::string_view point, Value value,
                                         diagnosis::Source source, std::optional<double> ohms) {
    Entry e{step, std::string(point), value, clock_(), source, ohms};
    // Checked before anything is touched: a refused entry changes neither the context nor the
    // typing state nor the record.
    if (const std::optional<std::string> why = refuse_entry(e)) {
        // Written as a negated <= so that NaN, which fails every comparison, also counts as out of
        // range.
        if (value.kind == Value::Kind::Volts && !(std::fabs(value.volts) <= diagnosis::kVoltsLimit))
            return {Outcome::Kind::Refused, "вне ±" + board::number(board::kVoltsLimit) + " В"};
        return {Outcome::Kind::Refused, *why};
    }
    if (!follows_context_) {
        // Taken now, with what the program knows now.
        follows_context_ = true;
        apply_context();
    }
    // Only volts by hand at the point being typed overwrite in place. A button's answer, a metered
    // value or another point ends the typing and goes through retake.
    if (typing_ && typing_->first == step && typing_->second == point &&
        source == diagnosis::Source::Hand && value.kind == Value::Kind::Volts)
        session_.set(std::move(e));
    else {
        typing_.reset();
        session_.retake(std::move(e));
    }
    changed(Change::Readings);
    return {Outcome::Kind::Taken, {}};
}

bool BenchSession::repaired(std::vector<std::string> parts) {
    if (parts.empty())
        return false;
    // Without this, text continued at the same point would overwrite in place instead of starting
    // a new reading after the repair.
    typing_.reset();
    diagnosis::record_repair(session_, std::move(parts), clock_());
    changed(Change::Readings);
    return true;
}

bool BenchSession::remove(int step, std::string_view point) {
    if (!session_.clear(step, point))
        return false;
    changed(Change::Readings);
    return true;
}

std::optional<std::string> BenchSession::set_supply(double volts) {
    if (auto why = refuse_supply(volts))
        return why;
    // An equal value is accepted silently: no new diagnosis, no write, no notice.
    if (volts != session_.supply_volts) {
        session_.supply_volts = volts;
        changed(Change::Settings);
    }
    return std::nullopt;
}

void BenchSession::set_board(std::string name) {
    if (name == session_.board)
        return;
    session_.board = std::move(name);
    changed(Change::Settings);
}

void BenchSession::set_head(diagnosis::SessionRecord::Head head) {
    if (head == session_.head)
        return;
    session_.head = std::move(head);
    changed(Change::Settings);
}

void BenchSession::set_context(Context context) {
    // Stored even when the session does not follow it, so that give can apply the latest one with
    // the first reading taken.
    context_ = std::move(context);
    if (follows_context_ && apply_context())
        changed(Change::Settings);
}

// The comparison and the copying below must cover the same fields; one missing from the comparison
// would not be noticed when it alone changes.
bool BenchSession::apply_context() {
    diagnosis::SessionRecord& s = session_;
    const Context& c = context_;
    if (s.program == c.program && s.port == c.port && s.simulated == c.simulated &&
        s.port_found == c.port_found && s.jog_tick_ms == c.jog_tick_ms && s.fault == c.fault)
        return false;
    s.program = c.program;
    s.port = c.port;
    s.simulated = c.simulated;
    s.port_found = c.port_found;
    s.jog_tick_ms = c.jog_tick_ms;
    s.fault = c.fault;
    return true;
}

// A session without readings is not written yet; changed does that with its first reading.
void BenchSession::keep_with(Keeper* keeper) {
    keeper_ = keeper;
    on_disk_ = false;
    if (keeper_ && !session_.readings.empty()) {
        keeper_->put(session_);
        on_disk_ = true;
    }
}

void BenchSession::open(const std::string& path) {
    const bool kept = keeper_ && keeper_->holds(path);
    if (kept) {
        if (keeper_->is_current(path))
            return; // open already, and newer here than on disk
        // One of ours may still have a state on its way to the disk.
        keeper_->flush();
    }
    // Loading, then take or begin, come before session_ is replaced, so an exception from them
    // leaves the open session in place.
    diagnosis::SessionRecord s = load_session(QString::fromStdString(path));
    if (kept)
        keeper_->take(path); // throws while another copy has it
    else if (keeper_)
        keeper_->begin();
    s.closed = false;
    if (!kept && keeper_ && s.started.empty())
        s.started = clock_(); // its file is named by it
    take(std::move(s), false);
    on_disk_ = kept;
    // A file from elsewhere is kept as a session of its own from now on.
    if (!kept && keeper_ && !session_.readings.empty()) {
        keeper_->put(session_);
        on_disk_ = true;
    }
}

// The closed mark is written only for a session already on disk, and before begin; an empty one
// never written leaves no file behind.
void BenchSession::begin_new() {
    if (keeper_ && on_disk_) {
        session_.closed = true;
        keeper_->put(session_);
    }
    if (keeper_)
        keeper_->begin();
    diagnosis::SessionRecord fresh;
    fresh.started = clock_();
    fresh.supply_volts = session_.supply_volts; // the same bench, the next board
    on_disk_ = false;
    take(std::move(fresh), true);
}

void BenchSession::resume_or_close_last(const std::function<bool(const KeptSession&)>& go_on) {
    if (!keeper_)
        return;
    const std::optional<KeptSession> last = keeper_->last_open();
    if (!last)
        return;
    const bool resume = go_on(*last);
    // Opened even when it is to be closed, since begin_new marks only the session in place.
    open(last->path);
    if (!resume)
        begin_new();
}

// Listeners are told in the order added. None may add another while being told, as take and
// changed are then walking this vector.
void BenchSession::on_change(std::function<void(Change)> listener) {
    listeners_.push_back(std::move(listener));
}

void BenchSession::take(diagnosis::SessionRecord session, bool follows_context) {
    session_ = std::move(session);
    typing_.reset();
    follows_context_ = follows_context;
    if (follows_context_)
        apply_context();
    diagnosis_.reset();
    for (const auto& tell : listeners_)
        tell(Change::Whole);
}

void BenchSession::changed(Change change) {
    diagnosis_.reset();
    // Once written, a session is written even when empty, so removing its last reading reaches the
    // file too.
    if (keeper_ && (on_disk_ || !session_.readings.empty())) {
        keeper_->put(session_);
        on_disk_ = true;
    }
    for (const auto& tell : listeners_)
        tell(change);
}

std::string readings_text(std::size_t n) {
    return diagnosis::readings_count(static_cast<int>(n));
}

// An unread session is read into a copy, leaving the caller's as it was; the second call relies on
// read_kept having set read.
std::string describe(const KeptSession& kept) {
    if (!kept.read) {
        KeptSession read = kept;
        read_kept(read);
        return describe(read);
    }
    const diagnosis::SessionRecord& s = kept.session;
    std::string text = s.board.empty() ? "плата без названия" : "плата «" + s.board + "»";
    QDateTime when = QDateTime::fromString(QString::fromStdString(s.started), Qt::ISODate);
    // Without a readable start time, the file's modification time stands in.
    if (!when.isValid())
        when = QDateTime::fromMSecsSinceEpoch(kept.modified);
    text += ", " + when.toString(QStringLiteral("dd.MM.yyyy HH:mm")).toStdString();
    text += ", " + readings_text(s.readings.size());
    if (!s.fault.empty())
        text += (board::several_faults(s.fault) ? ", учебные неисправности "
                                                : ", учебная неисправность ") +
                s.fault;
    return text;
}

} // namespace qor::session
