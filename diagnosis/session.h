#pragma once

// The readings of one run through the steps.

#include "diagnosis/points.h"

#include <optional>
#include <string>
#include <vector>

namespace qor::diagnosis {

struct Entry {
    int step = 0;
    std::string point; // a point id of that step
    Value value;
    std::string time; // when it was taken (ISO 8601), empty where unknown
};

struct Session {
    double supply_volts = kDefaultSupply;
    std::vector<Entry> readings; // at most one per step and point
    // What the program knew when the readings were taken; empty where unknown.
    std::string program;            // the version that wrote the file
    std::string port;               // the port box's text
    std::optional<bool> simulated;  // the board was the simulated one
    std::optional<bool> port_found; // the address was one of the machine's ports

    // Puts a reading in, replacing one taken before at the same step and point.
    void set(Entry entry);
    // Takes a reading out; false when there was none.
    bool clear(int step, std::string_view point);
    const Entry* find(int step, std::string_view point) const;
};

} // namespace qor::diagnosis
