#pragma once

// The guide's working state for one proposal: the hypotheses weighed against the session's
// readings, and the choices made from them. Private to the fault finder: guide.cpp decides when
// to conclude, choice.cpp which reading to take.

#include "board/simulator.h"
#include "diagnosis/causes.h"
#include "diagnosis/guide.h"
#include "diagnosis/hypotheses.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qor::diagnosis::detail {

// Gains within this share of the best are close: the cheaper reading is taken.
constexpr double kClose = 0.15;
// Below this a reading splits nothing.
constexpr double kNoGain = 0.01;
// A hypothesis this likely still stands.
constexpr double kStanding = 1e-3;
// A group that explains the readings this much worse than the best one is ruled out: a
// reading spoke against it.
constexpr double kRuledOut = 0.05;
// Once every explanation a reading could tell from the best was spoken against, what a reading
// is worth: the explanations it speaks against a second time count whole, those it speaks
// against for the first time (and so only sets up a second reading) half.
constexpr double kFirstAgainst = 0.5;
// The members a second reading against the rest is planned for: those within this of the
// likeliest.
constexpr double kPlanned = 1e-3;

// What a reading needs of the technician besides the probes.
constexpr const char* kPowerOff = "выключите питание";
constexpr const char* kMotors = "подключите моторы";

inline std::string decimal(double v, int decimals) {
    return board::volts(v, decimals);
}

class Guide {
public:
    Guide(const SessionRecord& s, int current, std::shared_ptr<const Hypotheses> given);

    Proposal run();

private:
    std::size_t family(int m) const { return static_cast<std::size_t>(h_.family_of(m)); }
    int slips(int m) const { return slips_[static_cast<std::size_t>(m)]; }
    double mass(int g) const { return mass_[static_cast<std::size_t>(g)]; }

    // guide.cpp: when to conclude, and what.
    int fewest_slips(int g) const;
    Proposal conclude() const;
    Proposal supplies_first() const;
    Proposal again() const;
    bool settled() const;
    std::vector<std::string> parts(int g, bool standing = false) const;
    std::string name(int g) const;
    int best_member(int g) const;
    Proposal base() const;
    Proposal next(const Point* at, std::string why) const;
    Proposal found() const;
    Proposal nothing_more() const;
    Proposal looks_good() const;

    // choice.cpp: which reading to take, and what it costs.
    std::optional<double> cost(const Point& p) const;
    bool drivers_read(Axis axis) const;
    template <class Use> auto by_outcome(const Point& c, Use use) const;
    const Evidence* evidence_at(const Point& c) const;
    double gain(const Point& c) const;
    double against(const Point& c) const;
    Proposal split() const;
    std::string contenders(const Point& p) const;

    const SessionRecord& session_;
    std::shared_ptr<const Hypotheses> held_;
    const Hypotheses& h_;
    std::vector<Evidence> ev_;
    Scores scores_;
    const std::vector<double>& post_;
    int current_;
    int no_fault_ = 0;
    int best_ = 0;
    std::vector<int> group_;
    std::vector<double> mass_;
    std::vector<double> fit_; // a group's best log-likelihood
    std::vector<double> family_mass_;
    std::set<std::pair<int, std::string>> measured_;
    std::vector<std::size_t> unexplained_; // the evidence a good board does not explain
    bool only_step0_ = true;               // no reading yet but at step 0
    std::vector<int> slips_;               // per member, the readings it takes as slips
    std::vector<int> active_;
    std::vector<int> likely_;       // the members a reading is planned on
    std::vector<int> explanations_; // each family's likeliest member, and no fault
    std::vector<std::vector<int>> valued_;
};

} // namespace qor::diagnosis::detail
