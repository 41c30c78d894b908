/*
 * Keeps one current reading for each step and point in readings, and those it replaced in earlier.
 * set overwrites, retake and set_aside preserve the old reading, and clear discards it. Lookups
 * are linear scans, and the pointers they return lead into the vectors, so they are good only
 * until the session changes.
 */
#include "diagnosis/session_record.h"

#include <algorithm>

namespace qor::diagnosis {

// A correction keeps its place in the list, and the old value is lost.
void SessionRecord::set(Entry entry) {
    for (Entry& e : readings)
        if (e.step == entry.step && e.point == entry.point) {
            e = std::move(entry);
            return;
        }
    readings.push_back(std::move(entry));
}

void SessionRecord::retake(Entry entry) {
    // Reads entry.point, so it must run before entry is moved from.
    set_aside(entry.step, entry.point);
    readings.push_back(std::move(entry));
}

bool SessionRecord::set_aside(int step, std::string_view point) {
    const auto it = std::find_if(readings.begin(), readings.end(), [&](const Entry& e) {
        return e.step == step && e.point == point;
    });
    if (it == readings.end())
        return false;
    earlier.push_back(std::move(*it));
    readings.erase(it);
    return true;
}

std::vector<const Entry*> SessionRecord::replaced(int step, std::string_view point) const {
    std::vector<const Entry*> out;
    for (const Entry& e : earlier)
        if (e.step == step && e.point == point)
            out.push_back(&e);
    return out;
}

// Readings already in earlier stay there; none becomes current again.
bool SessionRecord::clear(int step, std::string_view point) {
    const auto it = std::find_if(readings.begin(), readings.end(), [&](const Entry& e) {
        return e.step == step && e.point == point;
    });
    if (it == readings.end())
        return false;
    readings.erase(it);
    return true;
}

const Entry* SessionRecord::find(int step, std::string_view point) const {
    for (const Entry& e : readings)
        if (e.step == step && e.point == point)
            return &e;
    return nullptr;
}

} // namespace qor::diagnosis
