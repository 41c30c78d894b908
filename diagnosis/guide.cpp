#include "diagnosis/guide.h"

#include "board/joined.h"
#include "diagnosis/guide_class.h"

#include <algorithm>
#include <cmath>

namespace qor::diagnosis {
namespace detail {

using board::joined;

Guide::Guide(const SessionRecord& s, int current, std::shared_ptr<const Hypotheses> given)
    : session_(s), held_(given ? std::move(given) : Hypotheses::for_supply(s.supply_volts)),
      h_(*held_), ev_(evidence_of(s)), scores_(posterior(h_, ev_)), post_(scores_.mass),
      current_(current) {
    if (current_ < 0)
        current_ = s.readings.empty() ? kFirstStep : s.readings.back().step;
    no_fault_ = h_.groups();
    group_.resize(static_cast<std::size_t>(h_.members()));
    mass_.assign(static_cast<std::size_t>(no_fault_ + 1), 0.0);
    family_mass_.assign(h_.families().size(), 0.0);
    for (int m = 0; m < h_.members(); ++m) {
        const int g = h_.group_of(m);
        group_[static_cast<std::size_t>(m)] = g;
        mass_[static_cast<std::size_t>(g)] += post_[static_cast<std::size_t>(m)];
        if (m > 0)
            family_mass_[family(m)] += post_[static_cast<std::size_t>(m)];
    }
    fit_.assign(mass_.size(), -1e300);
    for (int m = 0; m < h_.members(); ++m) {
        double& f = fit_[static_cast<std::size_t>(group_[static_cast<std::size_t>(m)])];
        f = std::max(f, scores_.loglik[static_cast<std::size_t>(m)]);
    }
    best_ = 0;
    for (int g = 0; g < no_fault_; ++g)
        if (mass_[static_cast<std::size_t>(g)] > mass_[static_cast<std::size_t>(best_)])
            best_ = g;
    // A reading with the probes the wrong way round measured nothing.
    for (const Entry& e : s.readings)
        if (!reversed(e.value))
            measured_.insert({e.step, e.point});
    for (std::size_t i = 0; i < ev_.size(); ++i)
        if (!h_.explains(0, ev_[i]))
            unexplained_.push_back(i);
    for (const Entry& e : s.readings)
        only_step0_ = only_step0_ && e.step == kFirstStep;
    slips_.assign(static_cast<std::size_t>(h_.members()), 0);
    for (int m = 0; m < h_.members(); ++m)
        for (const Evidence& e : ev_)
            if (!h_.explains(m, e))
                slips_[static_cast<std::size_t>(m)] += 1 + e.confirmed;
    const double top = *std::max_element(post_.begin(), post_.end());
    for (int m = 0; m < h_.members(); ++m) {
        if (post_[static_cast<std::size_t>(m)] >= 1e-7 * top)
            active_.push_back(m);
        if (post_[static_cast<std::size_t>(m)] >= kPlanned * top)
            likely_.push_back(m);
    }
    // Each family by its likeliest member (a valued one at the value the readings fit), and
    // no fault.
    std::vector<int> likeliest(h_.families().size(), -1);
    for (int m = 1; m < h_.members(); ++m) {
        int& r = likeliest[family(m)];
        if (r < 0 || post_[static_cast<std::size_t>(m)] > post_[static_cast<std::size_t>(r)])
            r = m;
    }
    explanations_.push_back(0);
    for (int r : likeliest)
        explanations_.push_back(r);
    // The members of each valued family, whose values a reading may split.
    for (const Hypotheses::Family& f : h_.families()) {
        if (f.count < 2)
            continue;
        valued_.emplace_back();
        for (int k = 0; k < f.count; ++k)
            valued_.back().push_back(f.first + k);
    }
}

Proposal Guide::run() {
    const double none = mass(no_fault_);
    if (unexplained_.empty() && none >= kFound)
        return nothing_more();
    if (mass(best_) >= kFound && settled())
        return conclude();
    if (Proposal p = split(); p.point)
        return p;
    if (mass(best_) > none)
        return conclude();
    return nothing_more();
}

// The member of a group that takes the fewest slips to explain the readings, the likelier
// of two as good; member 0 for no fault.
int Guide::fewest_slips(int g) const {
    if (g == no_fault_)
        return 0;
    int best = -1;
    for (int m = 1; m < h_.members(); ++m) {
        if (group_[static_cast<std::size_t>(m)] != g)
            continue;
        if (best < 0 || slips(m) < slips(best) ||
            (slips(m) == slips(best) &&
             post_[static_cast<std::size_t>(m)] > post_[static_cast<std::size_t>(best)]))
            best = m;
    }
    return best;
}

// The best group is named only once the supplies and the ground that could explain the
// same readings were read, and every reading that alone tells it from another explanation
// was measured again.
Proposal Guide::conclude() const {
    if (Proposal p = supplies_first(); p.point)
        return p;
    if (Proposal p = again(); p.point)
        return p;
    return found();
}

// A supply or the ground explaining the readings as well as the best group: one reading at
// step 0 settles it, and it explains many.
Proposal Guide::supplies_first() const {
    const int rep = fewest_slips(best_);
    for (const Point& p : step_points(kFirstStep)) {
        if (measured_.count({p.step, p.id()}))
            continue;
        for (int m = 1; m < h_.members(); ++m) {
            if (group_[static_cast<std::size_t>(m)] == best_ || h_.fault(m).part() != p.id() ||
                slips(m) > slips(rep))
                continue;
            return next(&p, "the supplies and the ground first: " + p.id() +
                                " could explain the same readings as " + name(best_));
        }
    }
    return {};
}

// A reading that alone tells the best group from another explanation (another group, a
// supply, the ground, no fault with one slip) could be that slip: it is measured again
// before anything is named.
Proposal Guide::again() const {
    const int rep = fewest_slips(best_);
    std::vector<int> order;
    for (int g = 0; g <= no_fault_; ++g)
        if (g != best_)
            order.push_back(g);
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return mass(a) > mass(b); });
    // The likeliest first; any other explanation one slip away counts too, or one slip at
    // a reading that spoke against it alone would name the wrong part.
    for (int g : order) {
        const int other = fewest_slips(g);
        if (other < 0 || slips(other) > slips(rep) + 1)
            continue;
        const Evidence* pick = nullptr;
        for (const Evidence& e : ev_) {
            if (e.confirmed > 0 || !h_.explains(rep, e) || h_.explains(other, e))
                continue;
            const Point* at = find_point(e.step, e.at->id());
            if (!pick || cost(*at).value_or(9) < cost(*pick->at).value_or(9))
                pick = &e;
        }
        if (pick)
            return next(pick->at, "measure again: " + value_text(pick->value) +
                                      " here alone tells " + name(best_) + " from " + name(g) +
                                      ", and one slip would explain it");
    }
    return {};
}

// Found only once the readings have spoken against every other group that a reading could
// still tell from the best: a likely part is not named for a rarer one the readings never
// asked about.
bool Guide::settled() const {
    const double floor = fit_[static_cast<std::size_t>(best_)] + std::log(kRuledOut);
    const int rep = best_member(best_);
    for (int g = 0; g <= no_fault_; ++g) {
        if (g == best_ || fit_[static_cast<std::size_t>(g)] < floor)
            continue;
        const int other = g == no_fault_ ? 0 : best_member(g);
        for (const Point* c : h_.candidates()) {
            if (measured_.count({c->step, c->id()}))
                continue;
            const int at = board::meter_index(c->id());
            if (h_.tells(rep, other, *c, at))
                return false;
        }
    }
    return true;
}

// A group's parts, most likely first; only those the readings have not spoken against
// where standing is set.
std::vector<std::string> Guide::parts(int g, bool standing) const {
    std::vector<int> fams = h_.group(g);
    if (standing) {
        std::vector<double> fit(h_.families().size(), -1e300);
        for (int m = 1; m < h_.members(); ++m) {
            double& f = fit[family(m)];
            f = std::max(f, scores_.loglik[static_cast<std::size_t>(m)]);
        }
        const double floor = fit_[static_cast<std::size_t>(g)] + std::log(kRuledOut);
        fams.erase(std::remove_if(fams.begin(), fams.end(),
                                  [&](int f) { return fit[static_cast<std::size_t>(f)] < floor; }),
                   fams.end());
    }
    std::stable_sort(fams.begin(), fams.end(), [this](int a, int b) {
        const double ma = family_mass_[static_cast<std::size_t>(a)],
                     mb = family_mass_[static_cast<std::size_t>(b)];
        if (std::fabs(ma - mb) > 1e-12 * std::max(ma, mb))
            return ma > mb;
        return h_.footprint(h_.families()[static_cast<std::size_t>(a)].first) <
               h_.footprint(h_.families()[static_cast<std::size_t>(b)].first);
    });
    std::vector<std::string> out;
    for (int f : fams) {
        const std::string part = h_.families()[static_cast<std::size_t>(f)].fault.part();
        if (std::find(out.begin(), out.end(), part) == out.end())
            out.push_back(part);
    }
    return costless_first(std::move(out));
}

std::string Guide::name(int g) const {
    return g == no_fault_ ? std::string("no fault") : joined(parts(g));
}

// The most likely member of a group: its fault at the value the readings fit.
int Guide::best_member(int g) const {
    int best = -1;
    for (int m = 1; m < h_.members(); ++m)
        if (group_[static_cast<std::size_t>(m)] == g &&
            (best < 0 ||
             post_[static_cast<std::size_t>(m)] > post_[static_cast<std::size_t>(best)]))
            best = m;
    return best;
}

Proposal Guide::base() const {
    Proposal p;
    for (int g = 0; g <= no_fault_; ++g)
        p.remaining += mass(g) >= kStanding;
    const int top = mass(no_fault_) >= mass(best_) ? no_fault_ : best_;
    p.best = name(top);
    p.best_probability = mass(top);
    return p;
}

Proposal Guide::next(const Point* at, std::string why) const {
    Proposal p = base();
    p.kind = Proposal::Kind::Next;
    p.point = at;
    p.expected = expected_text(*at, session_.supply_volts);
    p.why = std::move(why);
    p.needs = needs_for(*at, session_);
    return p;
}

Proposal Guide::found() const {
    Proposal p = base();
    p.kind = Proposal::Kind::Found;
    p.parts = parts(best_, true);
    const int m = best_member(best_);
    p.why = h_.fault(m).what(session_.supply_volts);
    return p;
}

// The faults given explain the readings (no more is found beside them); with none given,
// the board looks good.
Proposal Guide::nothing_more() const {
    if (h_.base().empty())
        return looks_good();
    Proposal p = base();
    p.kind = Proposal::Kind::AllExpected;
    p.why = "nothing more than the faults given";
    return p;
}

// The board looks good so far: a tester certifies nothing it did not measure, so the next
// point the steps ask for, the one most likely to show a fault first.
Proposal Guide::looks_good() const {
    const Point* pick = nullptr;
    double pick_p = -1;
    int left = 0;
    for (int s = kFirstStep; s <= kLastStep; ++s)
        for (const Point& p : step_points(s)) {
            if (measured_.count({s, p.id()}))
                continue;
            ++left;
            const int at = board::meter_index(p.id());
            const std::uint16_t good = h_.outcome(0, s, at);
            double shows = 0;
            for (int m : active_)
                if (m != 0 && h_.outcome(m, s, at) != good)
                    shows += post_[static_cast<std::size_t>(m)];
            const double c = cost(p).value_or(1e9);
            const bool better = !pick || shows > pick_p * (1 + kClose) ||
                                (shows >= pick_p * (1 - kClose) && c < cost(*pick).value_or(1e9));
            if (better) {
                pick = &p;
                pick_p = shows;
            }
        }
    // A reading no fault explains is a slip only if it says otherwise when read again: the
    // board is never accused here, whatever "no fault" weighs.
    for (std::size_t i : unexplained_)
        if (ev_[i].confirmed == 0)
            return next(ev_[i].at, "measure again: " + value_text(ev_[i].value) +
                                       " here is not what a good board reads, and the "
                                       "readings around it say the board is good");
    if (!pick) {
        // Said twice, and nothing explains it: a fault the finder does not know, or a repair
        // that did not hold. Not a board to certify.
        if (!unexplained_.empty()) {
            const Evidence& e = ev_[unexplained_.front()];
            Proposal p = next(e.at, "");
            p.kind = Proposal::Kind::Unexplained;
            p.read = value_text(e.value);
            p.why = "every point was read, and " + p.read +
                    " here, read again the same, is not what a good board reads; no fault this "
                    "finder knows explains it with the other readings: look at it by hand";
            if (unexplained_.size() > 1)
                p.why += " (" + std::to_string(unexplained_.size() - 1) + " more such readings)";
            return p;
        }
        Proposal p = base();
        p.kind = Proposal::Kind::AllExpected;
        p.why = "every point the sixteen steps ask for was read as expected (" +
                std::to_string(ev_.size()) + " readings)";
        return p;
    }
    return next(pick, "the board looks good so far; of the " + std::to_string(left) +
                          " points the steps still ask for, this one is the most likely to "
                          "show a fault (" +
                          decimal(pick_p, 3) + ")");
}

} // namespace detail

std::vector<std::string> needs_for(const Point& p, const SessionRecord& session) {
    switch (p.node->stage) {
    case board::Stage::Ground:
        return {detail::kPowerOff};
    case board::Stage::Motor: {
        // A motor answered already: the motors are plugged in.
        const auto motor = [](const Entry& e) {
            const Point* at = find_point(e.step, e.point);
            return at && at->node->stage == board::Stage::Motor;
        };
        if (std::any_of(session.readings.begin(), session.readings.end(), motor) ||
            std::any_of(session.earlier.begin(), session.earlier.end(), motor))
            return {};
        return {detail::kMotors};
    }
    default:
        return {};
    }
}

using board::joined;
using detail::decimal;

std::string Proposal::first_line() const {
    switch (kind) {
    case Kind::Next:
        return "next: step " + std::to_string(point->step) + " " + point->id();
    case Kind::Found: {
        if (groups.empty())
            return "found: " + joined(parts);
        std::string out;
        for (const std::vector<std::string>& g : groups)
            out += (out.empty() ? "" : "; ") + joined(g);
        return "found: " + out;
    }
    case Kind::AllExpected:
        break;
    case Kind::Unexplained:
        return "not as expected: step " + std::to_string(point->step) + " " + point->id();
    }
    return "all as expected";
}

std::vector<std::string> Proposal::lines() const {
    std::vector<std::string> out{first_line()};
    if (kind == Kind::Unexplained)
        out.push_back("read: " + read + "; expected on a good board: " + expected);
    if (kind == Kind::Next) {
        out.push_back("expected on a good board: " + expected);
        if (!needs.empty())
            out.push_back("needs: " + joined(needs));
    }
    if (!repair.empty())
        out.push_back("repair: " + repair);
    out.push_back("why: " + why);
    if (remaining > 0) // none weighed for the reading that confirms a repair
        out.push_back("hypotheses: " + std::to_string(remaining) +
                      (remaining == 1 ? " remains" : " remain") + ", the most likely " + best +
                      " at " + decimal(best_probability, 2));
    return out;
}

Proposal propose_one(const SessionRecord& session, int current_step,
                     std::shared_ptr<const Hypotheses> given) {
    return detail::Guide(session, current_step, std::move(given)).run();
}

} // namespace qor::diagnosis
