#pragma once

// The readings of one run through the steps.

#include "diagnosis/step_points.h"

#include <optional>
#include <string>
#include <vector>

namespace qor::diagnosis {

// Where a reading came from.
enum class Source {
    Hand,  // typed, or given by a yes/no button
    Meter, // read from the bench meter
};

struct Entry {
    int step = 0;
    std::string point; // a point id of that step
    Value value;
    std::string time; // when it was taken (ISO 8601), empty where unknown
    Source source = Source::Hand;
    std::optional<double> ohms = std::nullopt; // the resistance the meter showed for a yes/no check
};

// Parts repaired on the board, and the readings taken before that the repair could have
// changed: they stay for the report ("до ремонта") but no longer count.
struct Repair {
    std::vector<std::string> parts; // as the guide named them: "VT3", "R:VT3"
    std::string time;               // when (ISO 8601), empty where unknown
    std::vector<Entry> before;      // latest and replaced readings, as they were taken
};

struct SessionRecord {
    double supply_volts = kDefaultSupply;
    std::vector<Entry> readings; // the latest of each step and point: they count
    // Readings taken again later at the same step and point, in the order they were taken:
    // they stay in the file and the report, shown as replaced, and confirm the latest where
    // they said the same.
    std::vector<Entry> earlier;
    // The repairs made, oldest first.
    std::vector<Repair> repairs;
    // What the program knew when the readings were taken; empty where unknown.
    std::string program;            // the version that wrote the file
    std::string port;               // the port box's text
    std::optional<bool> simulated;  // the board was the simulated one
    std::optional<bool> port_found; // the address was one of the machine's ports
    std::optional<int> jog_tick_ms; // the jog timer's interval
    std::string fault;              // the fault the simulated board was given, for training
    // One board's session: when it began (ISO 8601), the name the technician gave the board,
    // and whether it was closed for the next board.
    std::string started;
    std::string board;
    bool closed = false;
    // The rest of the report's head, typed in the board window (the board's number is its
    // name above); empty where not given.
    struct Head {
        std::string customer;
        std::string technician;
        std::string notes; // lines separated by \n
        bool operator==(const Head&) const = default;
    } head;

    // Puts a reading in, replacing one taken before at the same step and point (a reading
    // being typed or corrected).
    void set(Entry entry);
    // A reading taken again: the one before at the same step and point stays, as replaced.
    void retake(Entry entry);
    // The reading at a step and point goes among the replaced ones (a new one is being
    // taken); false when there was none.
    bool set_aside(int step, std::string_view point);
    // The readings a later one replaced at a step and point, oldest first.
    std::vector<const Entry*> replaced(int step, std::string_view point) const;
    // Takes a reading out; false when there was none.
    bool clear(int step, std::string_view point);
    const Entry* find(int step, std::string_view point) const;
};

} // namespace qor::diagnosis
