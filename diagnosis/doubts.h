#pragma once

// Before a single fault is named: the pairs of faults on other paths that could read the same,
// and the reading that tells them apart (several.cpp asks; doubts.cpp answers).

#include "diagnosis/hypotheses.h"
#include "diagnosis/session_record.h"
#include "diagnosis/step_points.h"

#include <functional>
#include <string>
#include <vector>

namespace qor::diagnosis {

// Two faults on other paths, each needed for a reading the other leaves, that explain the
// readings as well as the fault found: the nearest point not read where they read otherwise,
// or null; why says so.
const Point* pair_doubt(const SessionRecord& s, const std::vector<std::string>& found, int current,
                        std::string& why);
// A supply or the ground not yet read that, with a fault beside it, explains the readings as
// well as the fault found: its point, or null.
const Point* supply_doubt(const SessionRecord& s, const std::vector<std::string>& found,
                          std::string& why);
// A reading's agreement under a pair of members, estimated from the singles.
double estimated(const Hypotheses& h, int a, int b, const Evidence& e);
// The readings a good board does not explain, as indices into ev.
std::vector<std::size_t> wrong_readings(const Hypotheses& h, const std::vector<Evidence>& ev);
// Per family outside skip_group (-1: none), the best-scoring member of those that explain one
// of the wrong readings; the members so chosen.
std::vector<int> best_explaining(const Hypotheses& h, const std::vector<Evidence>& ev,
                                 const std::vector<std::size_t>& wrong,
                                 const std::function<double(int)>& score, int skip_group = -1);
// A supply or the ground: a part read at the first step.
bool supplies(const std::string& part);
// Into best, per family, the likeliest member that reads unlike a good board at a reading.
void touching(const Hypotheses& h, const Scores& scores, const Evidence& e, std::vector<int>& best);

} // namespace qor::diagnosis
