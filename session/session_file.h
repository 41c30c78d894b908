#pragma once

// A session on disk: JSON, read whole and checked before anything is taken from it, written
// whole or not at all.
//   {"format": "test-qor-cnc-session/1", "supply_volts": 12.0,
//    "customer": "…", "technician": "…", "notes": "…",   (the report's head, each optional)
//    "readings": [{"step": 3, "point": "LPT:4", "value": 4.9},
//                 {"step": 15, "point": "M:X+", "value": "ok"}]}
// Format /2 adds what /1 cannot hold: "started", "board", "jog_tick_ms", "fault", "closed" at
// the top, a supply other than 12 V, and per reading "source": "meter" and "ohms". A session
// is written as /1 when it holds nothing of these, so that older programs still read it.

#include "diagnosis/session_record.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>
#include <string>

namespace qor::session {

inline constexpr char kFormat1[] = "test-qor-cnc-session/1";
inline constexpr char kFormat2[] = "test-qor-cnc-session/2";
// Ohms a meter can show; a larger value is no reading.
inline constexpr double kOhmsLimit = 1e9;

// A file that cannot be read or written, or that is not a session; the message says which
// entry and why.
class SessionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

diagnosis::SessionRecord parse_session(const QByteArray& json);
QByteArray session_json(const diagnosis::SessionRecord& session);
// Whether the session holds something only format /2 can.
bool needs_format2(const diagnosis::SessionRecord& session);
// Why an entry cannot be kept in a session file, or nullopt where it can: the diagnosis's
// refusal, then the fields of format /2. The reader and every input of the program use it.
std::optional<std::string> refuse_entry(const diagnosis::Entry& entry);
// Why a supply cannot be a session's, or nullopt where it can.
std::optional<std::string> refuse_supply(double volts);

diagnosis::SessionRecord load_session(const QString& path);
// Whether the file's head says its session was closed, as this program writes it: a glance at
// its first lines, not a reading of the whole. False where the head does not say so plainly.
bool closed_at_a_glance(const QString& path);
void save_session(const QString& path, const diagnosis::SessionRecord& session);

// Replaces the file at path with bytes in one step: a write cut short (a full disk, a crash)
// leaves the old file as it was. Throws SessionError saying why.
void write_whole(const QString& path, const QByteArray& bytes);

} // namespace qor::session
