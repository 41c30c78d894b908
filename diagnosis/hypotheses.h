#pragma once

// Every way the board could be, as the simulator predicts its readings: "no fault" and each
// single fault it knows, a fault with a value (a supply at 9 V, a weak joint at 1,9 В) once per
// value on a grid, so that the readings fit the value. The predictions of every hypothesis at
// every step and point are worked out once per supply; a session is then scored by how well
// each hypothesis explains all of its readings.
//
// Priors: how often a part fails on a board a hobbyist has just soldered, as a weight per
// part and mode (see kPriors in hypotheses.cpp); "no fault" holds 30 % before any reading.

#include "board/faults.h"
#include "diagnosis/session_record.h"
#include "diagnosis/step_points.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qor::diagnosis {

// One reading as evidence: where, what, and its verdict against the band a good board shows.
struct Evidence {
    int step;
    int point; // board::meter_index
    const Point* at;
    Value value;
    Verdict verdict;
    // Volts: the states the reading may be in, the meter's tolerance given to it: bit 0 the
    // point's low band, bit 1 its high one (a supply: the range the board works with); 0 for
    // neither.
    int states;
    // Earlier readings of the same step and point that said the same: each one more slip it
    // would take to be wrong.
    int confirmed = 0;
};

// A slip: any reading, volts or yes/no, may say anything at all this often (a typed 0,47 for
// 4,7, the neighbouring point's value, a wrong button, the probes the wrong way round), so
// that one slip does not sink the right answer. A reading said again the same way takes two.
constexpr double kSlip = 0.02;
// How likely a reading is a slip: kSlip, to the power of the times it was said.
double slip(const Evidence& e);

// How well a predicted meter explains a reading, from slip(e) to 1: 1 in the same band; for
// a prediction between the bands, less the further apart they lie.
double agreement(const Evidence& e, float predicted, double supply);

// Large tables straight from the system's pages: a set made and dropped at one decision (a
// second fault sought beside a first) gives its memory back whole instead of leaving it in the
// allocator's pools.
void* map_pages(std::size_t bytes);
void unmap_pages(void* at, std::size_t bytes);
template <class T> struct Pages {
    using value_type = T;
    Pages() = default;
    template <class U> Pages(const Pages<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(map_pages(n * sizeof(T))); }
    void deallocate(T* at, std::size_t n) { unmap_pages(at, n * sizeof(T)); }
    template <class U> bool operator==(const Pages<U>&) const { return true; }
};

class Hypotheses {
public:
    // A part and mode; a valued one has a member per value.
    struct Family {
        board::Fault fault; // at its catalogue value
        double weight;      // prior
        int first, count;   // its members
        // Shared by the families no reading at any step tells apart and by those that name the
        // same part: what the guide has to tell apart to name the part.
        int group;
    };

    // The hypotheses for a session's supply, made once per supply and kept for the last few.
    static std::shared_ptr<const Hypotheses> for_supply(double supply);
    // The same with these faults already on the board: member 0 is the board with them alone,
    // every other member them and one fault more, of the members `wanted` marks (by their
    // index in the plain hypotheses; empty for all). Made afresh each time: a few
    // families take a few milliseconds, and nothing is kept that a long session would pile up.
    static std::shared_ptr<const Hypotheses> given(double supply,
                                                   const std::vector<board::Fault>& base,
                                                   const std::vector<bool>& wanted = {});

    double supply() const { return supply_; }
    // The faults every member has besides its own; empty for the plain hypotheses.
    const std::vector<board::Fault>& base() const { return base_; }
    // Member 0 is "no fault" (but the base); every other member is one fault at one value.
    int members() const { return static_cast<int>(faults_.size()); }
    const board::Fault& fault(int member) const { return faults_[member]; }
    int family_of(int member) const { return family_[member]; } // -1 for no fault
    // A member's prior: its family's, whatever its value (the value is fitted).
    double prior(int member) const { return prior_[member]; }
    const std::vector<Family>& families() const { return families_; }
    int groups() const { return groups_; }
    // The group of a member's family: the parts no reading tells apart; groups() for no fault.
    int group_of(int member) const {
        const int f = family_of(member);
        return f < 0 ? groups_ : families_[static_cast<std::size_t>(f)].group;
    }
    // The family indices of a group, most likely first by prior.
    const std::vector<int>& group(int g) const { return group_members_[g]; }

    // The meter a member predicts at a step and point.
    float predicted(int member, int step, int point) const {
        return table_[index(member, step, point)];
    }
    // Which readings a meter could tell apart there: equal for readings a technician would
    // take as the same.
    std::uint16_t outcome(int member, int step, int point) const {
        return outcomes_[index(member, step, point)];
    }
    // At how many of the points a technician may read a member differs from a good board.
    int footprint(int member) const { return footprint_[static_cast<std::size_t>(member)]; }
    // The readings a technician may take at a step: its own points and those it decides.
    const std::vector<const Point*>& candidates() const { return candidates_; }

    // How well a member's prediction explains a reading, from slip(e) to 1; as
    // diagnosis::agreement, from the outcomes worked out once.
    double agreement(int member, const Evidence& e) const;
    bool explains(int member, const Evidence& e) const { return agreement(member, e) > 0.5; }
    // Whether a reading at a point, read as `truth` predicts it, speaks against `other`: their
    // outcomes differ, and `other` does not explain that reading (a line fought over at 0,6 V
    // reads low, which a line stuck low explains; 0 V speaks against the fight).
    bool tells(int truth, int other, const Point& p, int point) const;

    // Predicted values: a yes/no reading as these.
    static constexpr float kOk = 1e6f;
    static constexpr float kBad = -1e6f;

private:
    Hypotheses(double supply, std::vector<board::Fault> base, const std::vector<bool>& wanted);
    std::size_t index(int member, int step, int point) const {
        return (static_cast<std::size_t>(member) * kSteps + static_cast<std::size_t>(step)) *
                   points_ +
               static_cast<std::size_t>(point);
    }

    double supply_;
    std::vector<board::Fault> base_;
    std::size_t points_;
    std::vector<board::Fault> faults_;
    std::vector<int> family_;
    std::vector<double> prior_;
    std::vector<Family> families_;
    int groups_ = 0;
    std::vector<std::vector<int>> group_members_;
    std::vector<float, Pages<float>> table_;
    std::vector<std::uint16_t, Pages<std::uint16_t>> outcomes_;
    std::vector<int> footprint_;
    std::vector<const Point*> candidates_;
};

// What a board with these faults reads at each piece of evidence, the steps walked in order.
std::vector<float> predict(const std::vector<board::Fault>& faults, double supply,
                           const std::vector<Evidence>& evidence);

// A session's readings as evidence: the latest of each step and point, confirmed by the
// earlier ones that said the same. Readings of points the steps do not have are left out, and
// so are negative ones (the probes the wrong way round), which say nothing of the board.
std::vector<Evidence> evidence_of(const SessionRecord& session);
// A reading below zero: the probes the wrong way round.
bool reversed(const Value& value);

// Every member given the evidence. A valued family is as likely as its best-fitting value
// (the value fitted, not integrated over), shared among its values by how well each fits.
struct Scores {
    std::vector<double> mass;   // the posterior, summing to 1
    std::vector<double> loglik; // log of how well the member explains the readings
};
Scores posterior(const Hypotheses& h, const std::vector<Evidence>& evidence);

} // namespace qor::diagnosis
