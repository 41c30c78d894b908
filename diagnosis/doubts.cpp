// Before a single fault is named: pairs of faults on other paths that read the same so far, told
// apart first.

#include "diagnosis/doubts.h"

#include "board/joined.h"
#include "board/simulator.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace qor::diagnosis {

using board::joined;

namespace {

// How much worse a pair may explain the readings than the fault found, and how much less
// likely it may be for being two.
constexpr double kPairRuledOut = 0.05;
constexpr double kPairFloor = 1e-3;

} // namespace

std::vector<std::size_t> wrong_readings(const Hypotheses& h, const std::vector<Evidence>& ev) {
    std::vector<std::size_t> wrong;
    for (std::size_t i = 0; i < ev.size(); ++i)
        if (!h.explains(0, ev[i]))
            wrong.push_back(i);
    return wrong;
}

std::vector<int> best_explaining(const Hypotheses& h, const std::vector<Evidence>& ev,
                                 const std::vector<std::size_t>& wrong,
                                 const std::function<double(int)>& score, int skip_group) {
    std::vector<int> best(h.families().size(), -1);
    for (int m = 1; m < h.members(); ++m) {
        const auto& fam = h.families()[static_cast<std::size_t>(h.family_of(m))];
        if (skip_group >= 0 && fam.group == skip_group)
            continue;
        const bool any = std::any_of(wrong.begin(), wrong.end(),
                                     [&](std::size_t i) { return h.explains(m, ev[i]); });
        int& b = best[static_cast<std::size_t>(h.family_of(m))];
        if (any && (b < 0 || score(m) > score(b)))
            b = m;
    }
    std::vector<int> chosen;
    for (int m : best)
        if (m >= 0)
            chosen.push_back(m);
    return chosen;
}

// A reading's agreement under a pair, estimated from the singles: the prediction of whichever
// fault reads there unlike a good board.
double estimated(const Hypotheses& h, int a, int b, const Evidence& e) {
    const std::uint16_t good = h.outcome(0, e.step, e.point);
    return h.outcome(a, e.step, e.point) != good ? h.agreement(a, e) : h.agreement(b, e);
}

// Before a single fault is named: two faults on other paths, each needed for a reading the
// other leaves, that explain the readings as well (a likelihood as kRuledOut allows) and are
// not far less likely for being two, may read otherwise at a point not yet read: one motor
// more jogged rules the slow jog out for two motors' faults. The point to read, or null.
const Point* pair_doubt(const SessionRecord& s, const std::vector<std::string>& found, int current,
                        std::string& why) {
    const auto held = Hypotheses::for_supply(s.supply_volts);
    const Hypotheses& h = *held;
    const std::vector<Evidence> ev = evidence_of(s);
    const std::vector<std::size_t> wrong = wrong_readings(h, ev);
    if (wrong.size() < 2)
        return nullptr;
    const Scores scores = posterior(h, ev);
    const auto score = [&](int m) {
        return std::log(h.prior(m)) + scores.loglik[static_cast<std::size_t>(m)];
    };
    const auto is_found = [&](int m) {
        return std::find(found.begin(), found.end(), h.fault(m).part()) != found.end();
    };
    int single = -1;
    for (int m = 1; m < h.members(); ++m)
        if (is_found(m) && (single < 0 || score(m) > score(single)))
            single = m;
    if (single < 0)
        return nullptr;
    const int found_group = h.group_of(single);
    const std::vector<int> candidates = best_explaining(h, ev, wrong, score, found_group);
    const double single_fit = scores.loglik[static_cast<std::size_t>(single)];
    std::set<std::pair<int, std::string>> measured;
    for (const Entry& e : s.readings)
        measured.insert({e.step, e.point});
    // Every pair in doubt, the likeliest first.
    struct Doubt {
        int a, b;
        double score;
    };
    std::vector<Doubt> doubts;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        for (std::size_t j = i + 1; j < candidates.size(); ++j) {
            const int a = candidates[i], b = candidates[j];
            if (h.group_of(a) == h.group_of(b))
                continue;
            // Each needed: a wrong reading it explains and the other does not.
            bool a_needed = false, b_needed = false;
            for (std::size_t w : wrong) {
                a_needed = a_needed || (h.explains(a, ev[w]) && !h.explains(b, ev[w]));
                b_needed = b_needed || (h.explains(b, ev[w]) && !h.explains(a, ev[w]));
            }
            if (!a_needed || !b_needed)
                continue;
            double fit = 0;
            for (const Evidence& e : ev)
                fit += std::log(estimated(h, a, b, e));
            const double pair_score = std::log(h.prior(a)) + std::log(h.prior(b)) + fit;
            if (fit < single_fit + std::log(kPairRuledOut) ||
                pair_score < score(single) + std::log(kPairFloor))
                continue;
            doubts.push_back({a, b, pair_score});
        }
    if (doubts.empty())
        return nullptr;
    std::stable_sort(doubts.begin(), doubts.end(),
                     [](const Doubt& x, const Doubt& y) { return x.score > y.score; });
    // The point not read that tells the most of them from the fault found (pairs sharing a
    // fault often go with one reading), the nearer of two as good.
    const auto far = [&](const Point* p) {
        return (p->step == current ? 0 : 1) * 100 + std::abs(p->step - current);
    };
    const Point* pick = nullptr;
    int pick_told = 0;
    const Doubt* named = nullptr;
    for (const Point* c : h.candidates()) {
        if (measured.count({c->step, c->id()}))
            continue;
        const int k = board::meter_index(c->id());
        const std::uint16_t good = h.outcome(0, c->step, k);
        const std::uint16_t found_reads = h.outcome(single, c->step, k);
        int told = 0;
        const Doubt* first = nullptr;
        for (const Doubt& d : doubts) {
            const std::uint16_t pair = h.outcome(d.a, c->step, k) != good
                                           ? h.outcome(d.a, c->step, k)
                                           : h.outcome(d.b, c->step, k);
            if (pair == found_reads)
                continue;
            ++told;
            if (!first)
                first = &d;
        }
        if (told > pick_told || (told > 0 && told == pick_told && far(c) < far(pick))) {
            pick = c;
            pick_told = told;
            named = first;
        }
    }
    if (pick)
        why = "before naming " + joined(found) + ": two faults, " + h.fault(named->a).part() +
              " and " + h.fault(named->b).part() +
              ", read the same so far; this reading tells them apart";
    return pick;
}

// A supply or the ground: a part read at the first step, that changes how the faults beside
// it read.
bool supplies(const std::string& part) {
    const std::vector<Point>& first = step_points(kFirstStep);
    return std::any_of(first.begin(), first.end(), [&](const Point& p) { return p.id() == part; });
}

// The families that read unlike a good board at a reading, each at its likeliest member.
void touching(const Hypotheses& h, const Scores& scores, const Evidence& e,
              std::vector<int>& best) {
    const std::uint16_t good = h.outcome(0, e.step, e.point);
    for (int m = 1; m < h.members(); ++m) {
        const auto f = static_cast<std::size_t>(h.family_of(m));
        if (h.outcome(m, e.step, e.point) == good)
            continue;
        if (best[f] < 0 || scores.loglik[static_cast<std::size_t>(m)] >
                               scores.loglik[static_cast<std::size_t>(best[f])])
            best[f] = m;
    }
}

// Before a single fault is named: a supply or the ground not yet read, one of whose faults
// explains a wrong reading, with a fault on another path beside it that explains the readings
// as well. A supply changes how the faults beside it read (an open latch input floats high only
// while its chip has +5 V), so such pairs are simulated, not estimated from the singles: with
// +5 V missing, an open latch track reads the 0 V of a dead port. The supply's point, or null.
const Point* supply_doubt(const SessionRecord& s, const std::vector<std::string>& found,
                          std::string& why) {
    const auto held = Hypotheses::for_supply(s.supply_volts);
    const Hypotheses& h = *held;
    const std::vector<Evidence> ev = evidence_of(s);
    const std::vector<std::size_t> wrong = wrong_readings(h, ev);
    if (wrong.empty())
        return nullptr;
    const Scores scores = posterior(h, ev);
    const auto score = [&](int m) {
        return std::log(h.prior(m)) + scores.loglik[static_cast<std::size_t>(m)];
    };
    int single = -1;
    for (int m = 1; m < h.members(); ++m)
        if (std::find(found.begin(), found.end(), h.fault(m).part()) != found.end() &&
            (single < 0 || score(m) > score(single)))
            single = m;
    if (single < 0)
        return nullptr;
    const double single_fit = scores.loglik[static_cast<std::size_t>(single)];
    const int found_group = h.group_of(single);
    for (const Point& p : step_points(kFirstStep)) {
        const Entry* read = s.find(p.step, p.id());
        if (read && !reversed(read->value))
            continue;
        // The supply's likeliest member that explains a wrong reading.
        int supply = -1;
        for (int m = 1; m < h.members(); ++m) {
            if (h.fault(m).part() != p.id() || h.group_of(m) == found_group ||
                std::none_of(wrong.begin(), wrong.end(),
                             [&](std::size_t i) { return h.explains(m, ev[i]); }))
                continue;
            if (supply < 0 || score(m) > score(supply))
                supply = m;
        }
        if (supply < 0)
            continue;
        // Beside it, the families on other paths that read unlike a good board where it
        // leaves a reading unexplained.
        std::vector<int> beside(h.families().size(), -1);
        const int supply_group = h.group_of(supply);
        for (const Evidence& e : ev)
            if (!h.explains(supply, e))
                touching(h, scores, e, beside);
        for (std::size_t f = 0; f < beside.size(); ++f)
            if (h.families()[f].group == supply_group || h.families()[f].group == found_group)
                beside[f] = -1;
        for (int b : beside) {
            if (b < 0)
                continue;
            const std::vector<float> predicted =
                predict({h.fault(supply), h.fault(b)}, h.supply(), ev);
            double fit = 0;
            bool together = false; // a reading the two explain that neither does alone
            for (std::size_t i = 0; i < ev.size(); ++i) {
                const double a = std::min(1.0, agreement(ev[i], predicted[i], h.supply()));
                fit += std::log(a);
                together =
                    together || (a > 0.5 && !h.explains(supply, ev[i]) && !h.explains(b, ev[i]));
            }
            const double pair_score = std::log(h.prior(supply)) + std::log(h.prior(b)) + fit;
            // Without such a reading the estimate from the singles holds: pair_doubt's.
            if (!together || fit < single_fit + std::log(kPairRuledOut) ||
                pair_score < score(single) + std::log(kPairFloor))
                continue;
            why = "the supplies and the ground first: " + h.fault(supply).part() + " with " +
                  h.fault(b).part() + " could explain the same readings as " + joined(found);
            return &p;
        }
    }
    return nullptr;
}

} // namespace qor::diagnosis
