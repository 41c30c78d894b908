#pragma once

// The repair loop: parts repaired on the board, the readings the repair could have changed set
// aside (they stay for the report, "до ремонта", but no longer count), and what the board has
// left to be read before it is certified.

#include "diagnosis/session_record.h"

#include <string>
#include <string_view>
#include <vector>

namespace qor::diagnosis {

// Whether repairing these parts could change what a point reads at a step: some fault of
// theirs, in any mode, reads there unlike a good board.
bool could_change(const std::vector<std::string>& parts, int step, std::string_view point,
                  double supply);

// Records that the parts were repaired at `time`: every reading, latest or replaced, that the
// repair could have changed goes with the repair. Nothing is recorded for no parts.
void record_repair(SessionRecord& session, std::vector<std::string> parts, std::string time);

// What the readings since say of repair i: the wrong readings it set aside, each read again
// after it (the first reading there since). One now as expected confirms it; it changed
// nothing (Idle) once two are still wrong, or one is and no other is left to read (a reading
// a second fault also spoils says little alone).
struct RepairCheck {
    enum class State { Pending, Confirmed, Idle } state = State::Pending;
    const Entry* before = nullptr; // the reading that decided, and the one since
    const Entry* now = nullptr;
    const Entry* ask = nullptr; // Pending: a wrong reading to read again
};
// current: the technician's step, where the reading to ask for is cheapest; -1 for none.
RepairCheck check_repair(const SessionRecord& s, std::size_t i, int current = -1);

// After repairs that changed nothing: the board is as it was, so their readings count again,
// and the parts they repaired are taken as sound. The parts, none where every repair did
// something.
std::vector<std::string> undo_idle_repairs(SessionRecord& s);

// The points of the sixteen steps, and how many of them hold a reading as expected that no
// repair since could have changed (the set-aside readings of a repair that changed something
// do not count; those of one that changed nothing do again, as the guide counts them).
struct Coverage {
    int points = 0;
    int expected = 0;
    int measured = 0; // with any reading that counts
    bool whole() const { return expected == points; }
};
Coverage coverage(const SessionRecord& session);

// The report's head on how much of the board was checked: "проверено 11 точек из 87: плата
// целиком не проверена", empty where every point holds a reading that counts.
std::string checked_line(const SessionRecord& session);
// What was found and repaired, when, and what was checked after: "Найдено и исправлено: VT3,
// R:VT3 (19.12.2026 16:10); после ремонта проверено 87 из 87 точек"; a repair that changed
// nothing as found, its repair recorded and the reading after it still wrong; empty with no
// repair.
std::string repaired_line(const SessionRecord& session);

} // namespace qor::diagnosis
