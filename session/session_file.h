#pragma once

// A session on disk: JSON, read whole and checked before anything is taken from it, written
// whole or not at all.
//   {"format": "test-qor-cnc-session/1", "supply_volts": 12.0,
//    "readings": [{"step": 3, "point": "LPT:4", "value": 4.9},
//                 {"step": 15, "point": "M:X+", "value": "ok"}]}

#include "diagnosis/session.h"

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace qor::session {

inline constexpr char kFormat[] = "test-qor-cnc-session/1";

// A file that cannot be read or written, or that is not a session; the message says which
// entry and why.
class SessionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

diagnosis::Session parse_session(const QByteArray& json);
QByteArray session_json(const diagnosis::Session& session);

diagnosis::Session load_session(const QString& path);
void save_session(const QString& path, const diagnosis::Session& session);

// Replaces the file at path with bytes in one step: a write cut short (a full disk, a crash)
// leaves the old file as it was. Throws SessionError saying why.
void write_whole(const QString& path, const QByteArray& bytes);

} // namespace qor::session
