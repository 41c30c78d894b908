#pragma once

// Verdicts on a session's readings, the causes that explain the readings not as expected, and
// for every such reading the parts to look at first: those of the cause that explains it,
// then the ones along the signal's path worked out with every reading the session has.

#include "diagnosis/causes.h"
#include "diagnosis/session_record.h"
#include "diagnosis/step_points.h"

#include <string>
#include <string_view>
#include <vector>

namespace qor::diagnosis {

// A part to look at, with why, in one line. Part ids: port, address, simulated, cable:Dn,
// LPT:p, track:TM5.k:p, TM5.k, R:VTn, VTn, R:KT972, KT972, motor:X, phases:X, jog-tick,
// +5V, +12V, GND, bridge:Dn-Dm, and probes (a reading below zero).
struct Suspect {
    std::string part;
    std::string reason;
    bool operator==(const Suspect&) const = default;
};

struct Finding {
    const Point* point;
    Value value;
    Verdict verdict;
    // Most likely first, empty when as expected: the parts of the causes that explain this
    // reading, then along_path's.
    std::vector<Suspect> suspects;
    // The culprits along the reading's signal path, worked out with the readings around it.
    std::vector<Suspect> along_path;
};

struct Diagnosis {
    std::vector<Cause> causes;      // what explains the readings, most likely first
    std::vector<std::string> notes; // no fault of the board, and readings nothing explains
    std::vector<Finding> findings;  // one per reading, in step and point order
    int expected = 0;               // readings as expected
    int unexplained = 0;            // readings not as expected that no cause explains
    bool nothing_right = false;     // every reading at every step is wrong

    int total() const { return static_cast<int>(findings.size()); }
    const Finding* find(int step, std::string_view point) const;
    // "1 из 1 проверки как ожидалось", "2 из 5 проверок как ожидалось"
    std::string summary() const;
};

// Readings of points the steps do not have are left out; the session reader refuses them.
Diagnosis diagnose(const SessionRecord& session);

} // namespace qor::diagnosis
