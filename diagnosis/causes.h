#pragma once

// What is wrong with the board as a whole: the fewest faults that together explain every
// reading of a session, each named by the parts no reading could tell apart.

#include "board/faults.h"
#include "diagnosis/hypotheses.h"
#include "diagnosis/session_record.h"

#include <string>
#include <vector>

namespace qor::diagnosis {

struct Cause {
    std::vector<std::string> parts; // that no reading tells apart, most likely first
    board::Fault fault;             // the most likely, its value fitted to the readings
    std::string what;               // "питание 9,0 В вместо 12 В"
    int explains = 0;               // readings not as expected that it accounts for
    // The readings it explains, as (step, point).
    std::vector<std::pair<int, std::string>> readings;

    // "питание 9,0 В вместо 12 В: объясняет 13 показаний"
    std::string why() const;
    // "+12V — питание 9,0 В вместо 12 В: объясняет 13 показаний"
    std::string line() const;
    bool accounts_for(int step, const std::string& point) const;
};

struct Explanation {
    // The causes of the readings not as expected, most likely first; none when every reading
    // is as expected. One fault where one explains them all, else one cause per fault.
    std::vector<Cause> causes;
    // What the session shows that is no fault of the board (a 3,3 V port, probes the wrong way
    // round) and readings no fault explains: one line each.
    std::vector<std::string> notes;
    int unexplained = 0; // readings not as expected that no cause explains
};
Explanation explain(const SessionRecord& session);

// Parts no reading tells apart, in the order to try them: a slower jog first, which costs
// nothing, then the rest as given.
std::vector<std::string> costless_first(std::vector<std::string> parts);

// "1 показание", "3 показания", "13 показаний".
std::string readings_count(int n);

} // namespace qor::diagnosis
