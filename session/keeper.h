#pragma once

// The kept sessions: every session with a reading is on disk within a second of the reading,
// one file per session in one folder, named by the session's start time. Writes are coalesced
// and done on a thread of the keeper's own, each whole or not at all, so that neither the
// window nor a jog tick waits for the disk. A session file is held by one running copy of the
// program at a time (a lock file beside it); another copy never writes into it.

#include "diagnosis/session_record.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qor::session {

// A session file in the folder, as a list of them shows it. Listing reads no file, so that a
// folder of a year's boards lists at once: what a file holds is read when asked for.
struct KeptSession {
    std::string path;
    diagnosis::SessionRecord session; // once read: empty where the file cannot be read
    std::string error;                // once read: why it cannot be read; empty where it can
    bool held_elsewhere = false;      // another running copy of the program has it open
    std::int64_t modified = 0;        // ms since the epoch, when it was last written
    bool read = false;                // whether session and error were read from the file
};

// Reads what the file holds into kept, once.
void read_kept(KeptSession& kept);

class Keeper {
public:
    // What the last write did: on disk, or not, and why.
    struct State {
        bool ok = true;
        std::string path;  // the session's file; empty until it has one
        std::string error; // the last write's failure; empty when it succeeded
        std::string saved; // when the file was last written whole (ISO 8601, UTC); empty: never
        long writes = 0;   // files written whole so far, for every session
        bool operator==(const State&) const = default;
    };

    // delay_ms: how long a change waits for the next, so that a burst makes one write.
    explicit Keeper(std::string folder = default_folder(), int delay_ms = 200);
    // Writes what is still to be written (one try each), then stops.
    ~Keeper();
    Keeper(const Keeper&) = delete;
    Keeper& operator=(const Keeper&) = delete;

    // $XDG_DATA_HOME/test-qor-cnc/sessions, or ~/.local/share/test-qor-cnc/sessions where
    // XDG_DATA_HOME is unset, empty or not an absolute path.
    static std::string default_folder();
    // "2026-12-15T10:00:00" -> "2026-12-15_10-00-00.json"
    static std::string file_name(const std::string& started);
    const std::string& folder() const { return folder_; }

    // The kept sessions, the last written first, none of them read yet.
    std::vector<KeptSession> list() const;
    // The one to offer at start, read: the last written that is readable, not closed and not
    // open in another running copy. A session this program closed says so at its file's head,
    // and is passed over without being read whole.
    std::optional<KeptSession> last_open() const;
    // Whether path is a file of this folder.
    bool holds(const std::string& path) const;
    // Whether path is the file of the session kept now.
    bool is_current(const std::string& path) const;

    // From now on the session kept is a new one; its file is named when it is first written.
    // The one kept before gets its last state written and is let go.
    void begin();
    // From now on the session kept is the one in this file, which stays held by this copy.
    // Throws SessionError when another running copy holds it.
    void take(const std::string& path);
    // The session kept, as it is now; on disk within about delay_ms.
    void put(const diagnosis::SessionRecord& session);
    // Waits until everything put has been written or has failed once.
    void flush();

    State state() const;
    // Told whenever the state changes, on the keeper's thread and under its lock: the listener
    // only passes the state on and never calls the keeper. Once on_state returns, the listener
    // it replaced is not called again.
    void on_state(std::function<void(const State&)> listener);

private:
    struct Shared;
    std::string folder_;
    std::shared_ptr<Shared> shared_;
};

} // namespace qor::session
