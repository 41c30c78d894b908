// The guide over several faults and repairs: the reading that confirms the last repair first;
// then a single fault, or, where the best single fault leaves readings it does not explain
// (more than a slip), two faults on different paths, each sought with the other on the board.

#include "board/joined.h"
#include "board/simulator.h"
#include "diagnosis/doubts.h"
#include "diagnosis/guide.h"
#include "diagnosis/hypotheses.h"
#include "diagnosis/repair.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

namespace qor::diagnosis {

using board::joined;

namespace {

// Pairs worked out by the simulator, the likeliest by a quick estimate.
constexpr std::size_t kPairsSimulated = 6;

struct Pair {
    board::Fault first, second; // the one that explains more alone first
};

// Two faults where the readings need them: the best single fault leaves readings it does not
// explain that take more than one slip, and a pair on different paths explains the session
// better than any single fault.
std::optional<Pair> two_needed(const SessionRecord& s) {
    const auto held = Hypotheses::for_supply(s.supply_volts);
    const Hypotheses& h = *held;
    const std::vector<Evidence> ev = evidence_of(s);
    const std::vector<std::size_t> wrong = wrong_readings(h, ev);
    if (wrong.size() < 2)
        return std::nullopt;
    const Scores scores = posterior(h, ev);
    const auto score = [&](int m) {
        return std::log(h.prior(m)) + scores.loglik[static_cast<std::size_t>(m)];
    };
    int single = 1;
    for (int m = 1; m < h.members(); ++m)
        if (score(m) > score(single))
            single = m;
    // Every reading it takes as a slip counts, a right one too: where no single fault explains
    // the readings, the best may fit every wrong reading and the right ones not.
    int left = 0;
    for (const Evidence& e : ev)
        if (!h.explains(single, e))
            left += 1 + e.confirmed;
    if (left < 2)
        return std::nullopt;

    // Of each family the value that fits best, where it explains a wrong reading.
    const std::vector<int> candidates = best_explaining(h, ev, wrong, score);
    struct Scored {
        int a, b;
        double score;
    };
    // Parts fail each on its own: a second fault is as likely beside a first as the first is
    // beside none, so a pair weighs both priors over that of a good board.
    const auto prior = [&](int a, int b) {
        return std::log(h.prior(a)) + std::log(h.prior(b)) - std::log(h.prior(0));
    };
    std::vector<Scored> pairs;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        for (std::size_t j = i + 1; j < candidates.size(); ++j) {
            const int a = candidates[i], b = candidates[j];
            if (h.group_of(a) == h.group_of(b))
                continue; // the same path: one fault's readings
            double l = prior(a, b);
            for (const Evidence& e : ev)
                l += std::log(estimated(h, a, b, e));
            pairs.push_back({a, b, l});
        }
    if (pairs.empty())
        return std::nullopt;
    const std::size_t n = std::min(kPairsSimulated, pairs.size());
    std::partial_sort(pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(n), pairs.end(),
                      [](const Scored& x, const Scored& y) { return x.score > y.score; });
    const Scored* pick = nullptr;
    double pick_score = -1e300;
    for (std::size_t k = 0; k < n; ++k) {
        const Scored& p = pairs[k];
        const std::vector<float> predicted = predict({h.fault(p.a), h.fault(p.b)}, h.supply(), ev);
        double l = prior(p.a, p.b);
        for (std::size_t i = 0; i < ev.size(); ++i)
            l += std::log(std::min(1.0, agreement(ev[i], predicted[i], h.supply())));
        if (l > pick_score) {
            pick = &p;
            pick_score = l;
        }
    }
    if (!pick || pick_score <= score(single))
        return std::nullopt;
    const bool a_first = score(pick->a) >= score(pick->b);
    return Pair{h.fault(a_first ? pick->a : pick->b), h.fault(a_first ? pick->b : pick->a)};
}

// The members worth simulating beside a fault on the board: those that explain a wrong
// reading it leaves (the others would take a slip for each such reading), of a valued family
// only its few values that fit best.
constexpr std::size_t kValuesBeside = 3;

std::vector<bool> wanted_beside(const SessionRecord& s, const board::Fault& other) {
    const auto held = Hypotheses::for_supply(s.supply_volts);
    const Hypotheses& h = *held;
    const std::vector<Evidence> ev = evidence_of(s);
    int o = -1;
    for (int m = 1; m < h.members() && o < 0; ++m)
        if (h.fault(m) == other)
            o = m;
    std::vector<std::size_t> left;
    for (std::size_t i = 0; i < ev.size(); ++i)
        if (!h.explains(0, ev[i]) && (o < 0 || !h.explains(o, ev[i])))
            left.push_back(i);
    const Scores scores = posterior(h, ev);
    std::vector<bool> wanted(static_cast<std::size_t>(h.members()), false);
    for (const Hypotheses::Family& f : h.families()) {
        std::vector<int> fit;
        for (int m = f.first; m < f.first + f.count; ++m)
            if (std::any_of(left.begin(), left.end(),
                            [&](std::size_t i) { return h.explains(m, ev[i]); }))
                fit.push_back(m);
        std::stable_sort(fit.begin(), fit.end(), [&](int a, int b) {
            return scores.loglik[static_cast<std::size_t>(a)] >
                   scores.loglik[static_cast<std::size_t>(b)];
        });
        if (fit.size() > kValuesBeside)
            fit.resize(kValuesBeside);
        for (int m : fit)
            wanted[static_cast<std::size_t>(m)] = true;
    }
    // Beside a supply or the ground a fault may read otherwise than alone (an open latch input
    // at 0 V without +5 V): every family that reads unlike a good board where the base leaves a
    // reading unexplained is wanted too.
    if (supplies(other.part())) {
        std::vector<int> beside(h.families().size(), -1);
        for (std::size_t i : left)
            touching(h, scores, ev[i], beside);
        for (int m : beside)
            if (m >= 0)
                wanted[static_cast<std::size_t>(m)] = true;
    }
    return wanted;
}

// Whether a fault of a supply or the ground could still be on the board: some value of it is
// spoken against by fewer than two readings a good board explains (one may be a slip). A
// second fault rarely turns a reading the supply spoils back to a good board's.
bool could_stand_in(const SessionRecord& s, const std::string& part) {
    const auto held = Hypotheses::for_supply(s.supply_volts);
    const Hypotheses& h = *held;
    const std::vector<Evidence> ev = evidence_of(s);
    for (int m = 1; m < h.members(); ++m) {
        if (h.fault(m).part() != part)
            continue;
        int against = 0;
        for (const Evidence& e : ev)
            if (h.explains(0, e) && !h.explains(m, e))
                against += 1 + e.confirmed;
        if (against < 2)
            return true;
    }
    return false;
}

// A wrong reading that none of the faults found explains, said once (read_twice false: a slip,
// or the sign of another fault, so it is read again before they are named) or said twice the
// same (true). since: where given, only a reading this session holds counts (one read since a
// repair, not one a repair set aside). Null when there is none.
const Point* unexplained(const SessionRecord& s, const std::vector<std::string>& found,
                         bool read_twice, const SessionRecord* since = nullptr) {
    const auto held = Hypotheses::for_supply(s.supply_volts);
    const Hypotheses& h = *held;
    const std::vector<Evidence> ev = evidence_of(s);
    const Scores scores = posterior(h, ev);
    // Of each part found, its likeliest member.
    std::vector<int> members;
    for (const std::string& part : found) {
        int best = -1;
        for (int m = 1; m < h.members(); ++m)
            if (h.fault(m).part() == part &&
                (best < 0 || scores.mass[static_cast<std::size_t>(m)] >
                                 scores.mass[static_cast<std::size_t>(best)]))
                best = m;
        if (best > 0)
            members.push_back(best);
    }
    for (const Evidence& e : ev)
        if ((e.confirmed > 0) == read_twice && !h.explains(0, e) &&
            (!since || since->find(e.step, e.at->id())) &&
            std::none_of(members.begin(), members.end(), [&](int m) { return h.explains(m, e); }))
            return find_point(e.step, e.at->id());
    return nullptr;
}

// The last repair: the reading that confirms it, or what the readings taken since say of it.
std::optional<Proposal> confirm_last_repair(const SessionRecord& s, int current, std::string& said,
                                            std::string& note, bool& failed) {
    if (s.repairs.empty())
        return std::nullopt;
    const Repair& r = s.repairs.back();
    const std::string parts = joined(r.parts);
    const RepairCheck c = check_repair(s, s.repairs.size() - 1, current);
    if (c.state != RepairCheck::State::Pending) {
        failed = c.state == RepairCheck::State::Idle;
        said = "the repair of " + parts + (failed ? " changed nothing: " : " is confirmed: ") +
               "step " + std::to_string(c.before->step) + " " + c.before->point + " read " +
               value_text(c.before->value) + " before it, " + value_text(c.now->value) + " now";
        note = "Ремонт " + parts + (failed ? " ничего не изменил: " : " подтверждён: ") + "шаг " +
               std::to_string(c.before->step) + ", " + c.before->point + " — " +
               value_text(c.before->value) + " до ремонта, " + value_text(c.now->value) + " после";
        return std::nullopt;
    }
    if (!c.ask)
        return std::nullopt;
    const Point& p = *find_point(c.ask->step, c.ask->point);
    Proposal out;
    out.kind = Proposal::Kind::Next;
    out.point = &p;
    out.expected = expected_text(p, s.supply_volts);
    out.needs = needs_for(p, s);
    out.why = "confirm the repair of " + parts + ": it read " + value_text(c.ask->value) +
              " here before it";
    out.repair_note =
        "Проверка ремонта " + parts + ": до ремонта здесь было " + value_text(c.ask->value);
    out.best = parts;
    return out;
}

} // namespace

Proposal propose(const SessionRecord& session, int current_step) {
    const int current = current_step >= 0          ? current_step
                        : session.readings.empty() ? kFirstStep
                                                   : session.readings.back().step;
    std::string repair, note;
    bool failed = false;
    if (auto p = confirm_last_repair(session, current, repair, note, failed))
        return *p;
    const auto told = [&](Proposal p) {
        p.repair = repair;
        p.repair_note = note;
        p.repair_failed = failed;
        if (p.kind == Proposal::Kind::Found && p.groups.empty())
            p.groups = {p.parts};
        return p;
    };
    if (std::any_of(session.repairs.begin(), session.repairs.end(),
                    [](const Repair& r) { return !r.before.empty(); })) {
        SessionRecord board = session;
        if (const std::vector<std::string> sound = undo_idle_repairs(board); !sound.empty()) {
            // One fault at a time among the parts not yet repaired in vain.
            const auto plain = Hypotheses::for_supply(session.supply_volts);
            std::vector<bool> wanted(static_cast<std::size_t>(plain->members()), true);
            for (int m = 1; m < plain->members(); ++m)
                wanted[static_cast<std::size_t>(m)] =
                    std::find(sound.begin(), sound.end(), plain->fault(m).part()) == sound.end();
            Proposal p =
                propose_one(board, current, Hypotheses::given(session.supply_volts, {}, wanted));
            // Where nothing but the parts repaired in vain explains a reading taken since the
            // repair and said the same before it, the repair did not hold: they are named
            // again, and no part beside them.
            if (p.kind != Proposal::Kind::Next && unexplained(board, p.parts, true, &session)) {
                Proposal again = propose_one(board, current, nullptr);
                if (again.kind == Proposal::Kind::Found &&
                    !unexplained(board, again.parts, true, &session))
                    return told(again);
            }
            return told(p);
        }
    }
    const std::optional<Pair> pair = two_needed(session);
    if (!pair) {
        Proposal one = propose_one(session, current, nullptr);
        if (one.kind == Proposal::Kind::Found) {
            std::string why;
            const Point* at = unexplained(session, one.parts, false);
            if (at)
                why = "measure again: " + joined(one.parts) + " does not explain this reading";
            else if (!(at = pair_doubt(session, one.parts, current, why)))
                at = supply_doubt(session, one.parts, why);
            if (at) {
                Proposal p = one;
                p.kind = Proposal::Kind::Next;
                p.parts.clear();
                p.point = at;
                p.expected = expected_text(*at, session.supply_volts);
                p.needs = needs_for(*at, session);
                p.why = why;
                return told(p);
            }
        }
        return told(one);
    }
    // Each fault sought with the other on the board; the one that explains more first.
    const double supply = session.supply_volts;
    Proposal first = propose_one(
        session, current,
        Hypotheses::given(supply, {pair->second}, wanted_beside(session, pair->second)));
    if (first.kind == Proposal::Kind::Next) {
        first.why = "two faults, " + pair->first.part() + " and " + pair->second.part() +
                    " the likeliest: " + first.why;
        return told(first);
    }
    Proposal second =
        propose_one(session, current,
                    Hypotheses::given(supply, {pair->first}, wanted_beside(session, pair->first)));
    if (second.kind == Proposal::Kind::Next) {
        second.why = "two faults, " + pair->first.part() + " and " + pair->second.part() +
                     " the likeliest: " + second.why;
        return told(second);
    }
    if (first.kind != Proposal::Kind::Found || second.kind != Proposal::Kind::Found)
        return told(propose_one(session, current, nullptr)); // one of the two explains nothing
    std::vector<std::string> named = first.parts;
    named.insert(named.end(), second.parts.begin(), second.parts.end());
    if (const Point* again = unexplained(session, named, false)) {
        Proposal at = first;
        at.kind = Proposal::Kind::Next;
        at.parts.clear();
        at.point = again;
        at.expected = expected_text(*again, supply);
        at.needs = needs_for(*again, session);
        at.why = "measure again: " + joined(named) + " do not explain this reading";
        return told(at);
    }
    // Two faults are named only on a board whose supplies and ground were read where one of
    // them could stand for both.
    for (const Point& p : step_points(kFirstStep)) {
        const Entry* e = session.find(p.step, p.id());
        if ((e && !reversed(e->value)) || !could_stand_in(session, p.id()))
            continue;
        Proposal at = first;
        at.kind = Proposal::Kind::Next;
        at.parts.clear();
        at.point = &p;
        at.expected = expected_text(p, supply);
        at.needs = needs_for(p, session);
        at.why = "the supplies and the ground first: two faults, " + joined(first.parts) + " and " +
                 joined(second.parts) + ", are named only once they were read";
        return told(at);
    }
    Proposal both = first;
    both.groups = {first.parts, second.parts};
    both.parts.insert(both.parts.end(), second.parts.begin(), second.parts.end());
    both.why = first.why + "; " + second.why;
    return told(both);
}

} // namespace qor::diagnosis
