#pragma once

// What to measure next: the reading expected to split the hypotheses still standing best, or
// the fault once one (or a group no reading can split) holds 0,9, or "all as expected" once
// every point the sixteen steps ask for was read as expected.

#include "board/faults.h"
#include "diagnosis/session_record.h"
#include "diagnosis/step_points.h"

#include <memory>
#include <string>
#include <vector>

namespace qor::diagnosis {

class Hypotheses;

// A group no reading can split holding at least this much is found.
constexpr double kFound = 0.9;

struct Proposal {
    // Unexplained: every point was read, and a wrong reading, read again the same, is one no
    // fault the finder knows explains: the board is not certified, and no part accused.
    enum class Kind { Next, Found, AllExpected, Unexplained };
    Kind kind = Kind::Next;
    const Point* point = nullptr;   // Next: where to measure, and at which step; Unexplained:
                                    // the reading no fault explains
    std::vector<std::string> parts; // Found: the groups' parts, most likely first
    // Found: each fault's group (one for a single fault), in the order found.
    std::vector<std::vector<std::string>> groups;
    std::string expected; // Next, Unexplained: what a good board reads there
    std::string read;     // Unexplained: what was read there
    std::string why;      // why this point, or what was found
    // Next: what the reading needs besides the probes ("выключите питание", "подключите
    // моторы"), empty for nothing.
    std::vector<std::string> needs;
    // After a repair: what the confirming reading said of it ("the repair of VT3 changed
    // nothing: …"), empty before one was taken; repair_failed where it changed nothing.
    std::string repair;
    bool repair_failed = false;
    // The same for the board window: "Ремонт VT3 ничего не изменил: …".
    std::string repair_note;
    int remaining = 0; // hypotheses (groups of parts, and "no fault") still standing
    std::string best;  // the most likely of them
    double best_probability = 0;

    // "next: step 3 LPT:4", "found: VT7, R:VT7", "found: VT3, R:VT3; cable:D6", "all as
    // expected" or "not as expected: step 0 GND".
    std::string first_line() const;
    // The first line, then the expected reading, why, and the hypotheses left: --next's text.
    std::vector<std::string> lines() const;
};

// What reading a point needs besides the probes: "выключите питание" for the ground's
// continuity, "подключите моторы" for a motor until a motor was read in this session.
std::vector<std::string> needs_for(const Point& p, const SessionRecord& session);

// current_step: the step the technician is at (the cheaper readings are there); -1: the step
// of the session's last reading, 0 for an empty session. Confirms the last repair first, then
// looks for as many faults as the readings need (several.cpp).
Proposal propose(const SessionRecord& session, int current_step = -1);
// One fault at a time: a single fault, or one more beside the faults `given` holds (null: the
// plain hypotheses). With faults given and nothing more to find, AllExpected.
Proposal propose_one(const SessionRecord& session, int current_step,
                     std::shared_ptr<const Hypotheses> given);

// The guide followed from an empty session on a simulated board with these faults, the
// simulator answering each proposal as a technician would (the step's bytes written when the
// step changes), until found or all as expected, or `limit` readings.
struct GuidedRun {
    Proposal last;
    SessionRecord session; // the readings taken
    int readings = 0;
    std::vector<double> decision_ms; // how long each proposal took
    // Where the technician repairs: each group `found:` named, in order, and the readings
    // taken until it.
    std::vector<std::vector<std::string>> found;
    std::vector<int> found_at;
    // Each reading as taken, in order: where, what was read, and why the guide asked for it.
    std::vector<std::string> walk;
};
// How the simulated technician reads: one slip at a given reading, and a meter's noise.
struct Technician {
    enum class Slip {
        Decimal,   // 0,47 for 4,7
        Neighbour, // the value of the step's next point
        Flip,      // the other yes/no
        Reversed,  // the probes the wrong way round
    };
    int slip_at = -1; // the reading (from 0) that is a slip; -1: none
    Slip slip = Slip::Decimal;
    double noise = 0; // each volts reading off by up to this share, either way
    unsigned seed = 1;
    // At `found:` the parts named are repaired (the simulated board loses its faults on them)
    // and the guide followed on, until all as expected or the limit.
    bool repairs = false;
};
GuidedRun follow_guide(const std::vector<board::Fault>& faults,
                       double supply = board::kDefaultSupply, int limit = 200,
                       const Technician& technician = {});

} // namespace qor::diagnosis
