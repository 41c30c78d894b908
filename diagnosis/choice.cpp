// Which reading the guide takes next: the one that tells the standing explanations apart best,
// or, once each was spoken against, the one that speaks against the most a second time; the
// cheaper of those close.

#include "board/joined.h"
#include "diagnosis/guide_class.h"

#include <algorithm>
#include <cmath>

namespace qor::diagnosis::detail {

using board::joined;

namespace {

// A point read already, read again the same: what it can still tell of a member is whether the
// member takes that reading as a slip (1) or not (0); only a slip weighs less.
std::uint16_t takes_as_slip(const Hypotheses& h, int member, const Evidence& e) {
    return h.agreement(member, e) <= slip(e) * (1 + 1e-9) ? 1 : 0;
}

} // namespace

// What it takes to read a point from where the technician is: moving the probe, changing
// the step, powering off for the ground's continuity (first, or after everything else),
// plugging the motors in.
std::optional<double> Guide::cost(const Point& p) const {
    double c = measured_.count({p.step, p.id()}) ? 0.0 : 0.1;
    if (p.step != current_)
        c += 1;
    switch (p.node->stage) {
    case board::Stage::Ground:
        c += only_step0_ ? 0.5 : 3;
        break;
    case board::Stage::Motor:
        if (current_ != kJogStep) {
            // Plugging the motors in, worth it before the jog's step once the drivers they
            // need were read.
            c += drivers_read(p.node->axis) ? 0.0 : 0.5;
        }
        break;
    default:
        break;
    }
    return c;
}

bool Guide::drivers_read(Axis axis) const {
    for (int t = 0; t < 4; ++t) {
        const std::string id = board::driver_id(axis, t);
        bool read = false;
        for (const Entry& e : session_.readings)
            read = read || e.point == id;
        if (!read)
            return false;
    }
    return true;
}

// What a reading at a point would say, as each member has it: for a point read already,
// only whether the member takes that reading as a slip (read again the same, only a slip
// weighs less; a floating pin's 1,50 В against a prediction of 1,30 В weighs the same however
// often it is read), else the outcome the member predicts.
template <class Use> auto Guide::by_outcome(const Point& c, Use use) const {
    if (const Evidence* e = evidence_at(c))
        return use([this, e](int m) { return takes_as_slip(h_, m, *e); });
    const int at = board::meter_index(c.id());
    return use([this, &c, at](int m) { return h_.outcome(m, c.step, at); });
}

const Evidence* Guide::evidence_at(const Point& c) const {
    for (const Evidence& e : ev_)
        if (e.step == c.step && e.at == &c)
            return &e;
    return nullptr;
}

// The information a reading at a point gives on which group holds the fault, in bits: the
// expected surprise of the share of the weight it leaves standing, less the same within each
// valued family (a fault's value names no other part). A point read already can only confirm
// its reading or speak for those it spoke against; at a point not read yet the reading is what
// the true member predicts, and it leaves standing every member that explains it, not only
// those that predict the same (a fight at 0,6 V reads low, as a line stuck low does).
double Guide::gain(const Point& c) const {
    const Evidence* read = evidence_at(c);
    const int at = board::meter_index(c.id());
    struct Class {
        std::uint16_t outcome;
        int rep;
        double mass;
    };
    thread_local std::vector<Class> classes;
    thread_local std::vector<char> keeps; // keeps[k * n + j]: a reading as k predicts leaves j
    thread_local std::vector<double> sub;
    const auto outcome = [&](int m) -> std::uint16_t {
        return read ? takes_as_slip(h_, m, *read) : h_.outcome(m, c.step, at);
    };
    classes.clear();
    double total = 0;
    for (int m : active_) {
        const double x = post_[static_cast<std::size_t>(m)];
        if (x <= 0)
            continue;
        const std::uint16_t o = outcome(m);
        auto it = std::find_if(classes.begin(), classes.end(),
                               [o](const Class& k) { return k.outcome == o; });
        if (it == classes.end())
            classes.push_back({o, m, x});
        else
            it->mass += x;
        total += x;
    }
    if (total <= 0 || classes.size() < 2)
        return 0.0;
    const std::size_t n = classes.size();
    keeps.assign(n * n, 1);
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t j = 0; j < n; ++j)
            if (j != k)
                keeps[k * n + j] = read ? 0 : !h_.tells(classes[k].rep, classes[j].rep, c, at);
    const auto surprise = [&](const std::vector<double>& mass, double all) {
        double g = 0;
        for (std::size_t k = 0; k < n; ++k) {
            if (mass[k] <= 0)
                continue;
            double kept = 0;
            for (std::size_t j = 0; j < n; ++j)
                if (keeps[k * n + j])
                    kept += mass[j];
            g -= mass[k] / all * std::log2(kept / all);
        }
        return g;
    };
    sub.assign(n, 0.0);
    for (std::size_t k = 0; k < n; ++k)
        sub[k] = classes[k].mass;
    double g = surprise(sub, total);
    for (const std::vector<int>& members : valued_) {
        sub.assign(n, 0.0);
        double mass = 0;
        for (int m : members) {
            const double x = post_[static_cast<std::size_t>(m)];
            if (x <= 0)
                continue;
            const std::uint16_t o = outcome(m);
            for (std::size_t k = 0; k < n; ++k)
                if (classes[k].outcome == o) {
                    sub[k] += x;
                    mass += x;
                }
        }
        if (mass > 0)
            g -= mass / total * surprise(sub, mass);
    }
    return g;
}

// Once every explanation a reading could tell from the best was spoken against, what is
// left is to speak against each a second time (no found while one slip could explain it
// away): for each member of the best group, weighed by how likely it is, the explanations
// of other groups resting on fewer than two readings against them that this reading would
// speak against. One reading that speaks against several at once saves readings; a reading
// taken again counts as any other. If the best group is wrong, these are the readings that
// show it.
double Guide::against(const Point& c) const {
    const int at = board::meter_index(c.id());
    const bool unread = !evidence_at(c);
    return by_outcome(c, [this, &c, at, unread](auto outcome) {
        thread_local std::vector<std::uint16_t> says;
        says.resize(explanations_.size());
        for (std::size_t f = 0; f < explanations_.size(); ++f)
            says[f] = outcome(explanations_[f]);
        double worth = 0;
        for (int t : likely_) {
            if (group_[static_cast<std::size_t>(t)] != best_)
                continue;
            const std::uint16_t o = outcome(t);
            double count = 0;
            for (std::size_t f = 0; f < explanations_.size(); ++f) {
                const int m = explanations_[f];
                if (says[f] == o || group_[static_cast<std::size_t>(m)] == best_)
                    continue;
                const int apart = slips(m) - slips(t);
                if (apart < 2)
                    count += apart <= 0 ? kFirstAgainst : 1.0;
            }
            worth += post_[static_cast<std::size_t>(t)] * count;
        }
        return worth;
    });
}

// The point that splits the groups still standing best: the most information on which
// group holds the fault, the cheaper one of those close to the best.
Proposal Guide::split() const {
    struct Scored {
        const Point* point;
        double gain;
    };
    // Spoken against once, every explanation waits for a second reading against it.
    const bool second = settled();
    std::vector<Scored> scored;
    for (const Point* c : h_.candidates()) {
        if (!cost(*c))
            continue;
        const double g = second ? against(*c) : gain(*c);
        if (g > kNoGain)
            scored.push_back({c, g});
    }
    if (scored.empty())
        return {};
    double top = 0;
    for (const Scored& s : scored)
        top = std::max(top, s.gain);
    const Scored* pick = nullptr;
    for (const Scored& s : scored) {
        if (s.gain < top * (1 - kClose))
            continue;
        const double cs = *cost(*s.point);
        if (!pick || cs < *cost(*pick->point) || (cs == *cost(*pick->point) && s.gain > pick->gain))
            pick = &s;
    }
    const bool taken = measured_.count({pick->point->step, pick->point->id()}) > 0;
    const std::string again = taken ? "measure again: " : "";
    if (second)
        return next(pick->point, again +
                                     "of the explanations resting on one reading it speaks "
                                     "against the most: " +
                                     contenders(*pick->point) + " (" + decimal(pick->gain, 2) +
                                     ")");
    return next(pick->point, again + "of the hypotheses left it splits " +
                                 contenders(*pick->point) + " best: " + decimal(pick->gain, 2) +
                                 " bits");
}

// The likeliest groups and what each reads at a point: "cable:D2 (1,50 В), LPT:4 (4,90 В)".
std::string Guide::contenders(const Point& p) const {
    std::vector<int> order;
    for (int g = 0; g <= no_fault_; ++g)
        if (mass(g) >= kStanding)
            order.push_back(g);
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return mass(a) > mass(b); });
    std::vector<std::string> out;
    for (int g : order) {
        if (out.size() == 3)
            break;
        const int m = g == no_fault_ ? 0 : best_member(g);
        const float v = h_.predicted(m, p.step, board::meter_index(p.id()));
        const std::string reads = v == Hypotheses::kOk    ? "ok"
                                  : v == Hypotheses::kBad ? "bad"
                                                          : decimal(v, 2) + " В";
        out.push_back(name(g) + " (" + reads + ")");
    }
    return joined(out);
}

} // namespace qor::diagnosis::detail
