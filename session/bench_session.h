#pragma once

// The session of one board at the bench: its readings, what the program knew while they were
// taken, and the diagnosis of them, worked out again at every change. The board window shows
// it; saving, opening, the report and the copy kept on disk all read this one object. Every
// reading comes in through it and meets one refusal, whether typed or read from a file.

#include "diagnosis/diagnosis.h"
#include "diagnosis/session_record.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::session {

class Keeper;
struct KeptSession;

// A reading typed as volts: a decimal number with a comma or a dot, an optional sign, blanks
// around and an optional unit "В" or "V". Anything else (an exponent, "nan", "inf") is none.
std::optional<double> typed_volts(std::string_view text);

// What the running program knows, told to the session as it changes.
struct Context {
    std::string program;            // its version
    std::string port;               // the port box's text
    std::optional<bool> simulated;  // the bytes go to the simulated board
    std::optional<bool> port_found; // the address is one of the machine's ports
    std::optional<int> jog_tick_ms;
    std::string fault; // the simulated board's fault, for training; empty for none
    bool operator==(const Context&) const = default;
};

class BenchSession {
public:
    // What became of a reading given.
    struct Outcome {
        enum class Kind { Taken, Removed, Refused };
        Kind kind;
        std::string why; // Refused: in a few words, for the row that was refused
    };
    // What changed, for whoever shows the session.
    enum class Change {
        Readings, // a reading came, changed or went
        Settings, // the supply, the board's name or the context
        Whole,    // another session took this one's place
    };
    // Now, as ISO 8601 local time ("2026-12-15T10:00:00").
    using Clock = std::function<std::string()>;

    // A new, empty session begun now.
    explicit BenchSession(Clock clock = {});

    const diagnosis::SessionRecord& session() const { return session_; }
    // Worked out when first asked after a change: readings given while the motors turn are
    // judged once they stop, not one by one while the ticks want the thread.
    const diagnosis::Diagnosis& diagnosis() const;
    const Context& context() const { return context_; }

    // A reading typed at a point: taken, refused (nothing that is not a reading is kept, and
    // the point's old reading goes, as the entry no longer shows it), or, for empty text,
    // the point's reading removed. Each change of the text while typing replaces the last;
    // typing anew at a point that holds a reading taken before keeps that one, as replaced.
    Outcome type(int step, std::string_view point, std::string_view text);
    // The technician left the entry (Enter, another row): what is typed there next is a new
    // reading.
    void end_typing() { typing_.reset(); }
    // A reading given as a value, by a yes/no button or the bench meter: one taken before at
    // the point stays, as replaced.
    Outcome give(int step, std::string_view point, diagnosis::Value value,
                 diagnosis::Source source = diagnosis::Source::Hand,
                 std::optional<double> ohms = std::nullopt);
    bool remove(int step, std::string_view point);
    // The parts the guide found were repaired, now: the readings the repair could have
    // changed go with it and no longer count; false for no parts.
    bool repaired(std::vector<std::string> parts);

    // The drivers' supply in volts; refused (why) outside what a file may hold.
    std::optional<std::string> set_supply(double volts);
    void set_board(std::string name);
    // The rest of the report's head: customer, technician, notes.
    void set_head(diagnosis::SessionRecord::Head head);

    // The running program's context. A new session follows it from the start; one taken from
    // a file keeps the file's until a reading is given in it.
    void set_context(Context context);

    // Kept on disk from now on by the keeper (which outlives this object); null: not kept.
    void keep_with(Keeper* keeper);
    Keeper* keeper() const { return keeper_; }

    // Opens a session file: a kept one goes on in its own file, held by this copy (the one
    // open now stays as it is); any other is read and kept from now on as a session of its
    // own. Throws SessionError (nothing changes) for a file that is not a session or is open
    // in another running copy.
    void open(const std::string& path);
    // A new board: this session is closed (kept, marked closed) and an empty one begins.
    void begin_new();
    // At start: the last kept session that was not closed, if any, goes on when go_on says
    // so, or is closed. Throws SessionError where it cannot be opened.
    void resume_or_close_last(const std::function<bool(const KeptSession&)>& go_on);

    // Told after every change, on the thread that made it.
    void on_change(std::function<void(Change)> listener);

private:
    void changed(Change change);
    // Another session in this one's place, following the program's context or keeping its own.
    void take(diagnosis::SessionRecord session, bool follows_context);
    // The context onto the session; false where it held it already.
    bool apply_context();

    Clock clock_;
    diagnosis::SessionRecord session_;
    mutable std::optional<diagnosis::Diagnosis> diagnosis_;
    Context context_;
    bool follows_context_ = true;
    bool on_disk_ = false; // written once, so every change from now on is written too
    Keeper* keeper_ = nullptr;
    std::vector<std::function<void(Change)>> listeners_;
    std::optional<std::pair<int, std::string>> typing_; // the point whose text is being typed
};

// "12 показаний", "1 показание", "3 показания"
std::string readings_text(std::size_t n);
// How a kept session is named to the person: "плата «№ 3», 15.12.2026 10:00, 12 показаний".
std::string describe(const KeptSession& kept);

} // namespace qor::session
