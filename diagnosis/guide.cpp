#include "diagnosis/guide.h"

#include "board/joined.h"
#include "board/simulator.h"
#include "diagnosis/causes.h"
#include "diagnosis/hypotheses.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

namespace qor::diagnosis {
namespace {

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

std::string decimal(double v, int decimals) {
    return board::volts(v, decimals);
}

using board::joined;

// What a reading needs of the technician besides the probes.
constexpr const char* kPowerOff = "выключите питание";
constexpr const char* kMotors = "подключите моторы";

class Guide {
public:
    Guide(const SessionRecord& s, int current, std::shared_ptr<const Hypotheses> given)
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
            const int g = m == 0 ? no_fault_ : h_.families()[family(m)].group;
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

    Proposal run() {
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

private:
    std::size_t family(int m) const { return static_cast<std::size_t>(h_.family_of(m)); }
    int slips(int m) const { return slips_[static_cast<std::size_t>(m)]; }

    // What it takes to read a point from where the technician is: moving the probe, changing
    // the step, powering off for the ground's continuity (first, or after everything else),
    // plugging the motors in.
    std::optional<double> cost(const Point& p) const {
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

    bool drivers_read(Axis axis) const {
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

    static std::vector<std::string> needs(const Point& p) {
        switch (p.node->stage) {
        case board::Stage::Ground:
            return {kPowerOff};
        case board::Stage::Motor:
            return {kMotors};
        default:
            return {};
        }
    }

    // The member of a group that takes the fewest slips to explain the readings, the likelier
    // of two as good; member 0 for no fault.
    int fewest_slips(int g) const {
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
    Proposal conclude() const {
        if (Proposal p = supplies_first(); p.point)
            return p;
        if (Proposal p = again(); p.point)
            return p;
        return found();
    }

    // A supply or the ground explaining the readings as well as the best group: one reading at
    // step 0 settles it, and it explains many.
    Proposal supplies_first() const {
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
    Proposal again() const {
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
    double mass(int g) const { return mass_[static_cast<std::size_t>(g)]; }

    // Found only once the readings have spoken against every other group that a reading could
    // still tell from the best: a likely part is not named for a rarer one the readings never
    // asked about.
    bool settled() const {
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
                if (h_.outcome(rep, c->step, at) != h_.outcome(other, c->step, at))
                    return false;
            }
        }
        return true;
    }

    // A group's parts, most likely first; only those the readings have not spoken against
    // where standing is set.
    std::vector<std::string> parts(int g, bool standing = false) const {
        std::vector<int> fams = h_.group(g);
        if (standing) {
            std::vector<double> fit(h_.families().size(), -1e300);
            for (int m = 1; m < h_.members(); ++m) {
                double& f = fit[family(m)];
                f = std::max(f, scores_.loglik[static_cast<std::size_t>(m)]);
            }
            const double floor = fit_[static_cast<std::size_t>(g)] + std::log(kRuledOut);
            fams.erase(
                std::remove_if(fams.begin(), fams.end(),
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

    std::string name(int g) const {
        return g == no_fault_ ? std::string("no fault") : joined(parts(g));
    }

    // The most likely member of a group: its fault at the value the readings fit.
    int best_member(int g) const {
        int best = -1;
        for (int m = 1; m < h_.members(); ++m)
            if (group_[static_cast<std::size_t>(m)] == g &&
                (best < 0 ||
                 post_[static_cast<std::size_t>(m)] > post_[static_cast<std::size_t>(best)]))
                best = m;
        return best;
    }

    Proposal base() const {
        Proposal p;
        for (int g = 0; g <= no_fault_; ++g)
            p.remaining += mass(g) >= kStanding;
        const int top = mass(no_fault_) >= mass(best_) ? no_fault_ : best_;
        p.best = name(top);
        p.best_probability = mass(top);
        return p;
    }

    Proposal next(const Point* at, std::string why) const {
        Proposal p = base();
        p.kind = Proposal::Kind::Next;
        p.point = at;
        p.expected = expected_text(*at, session_.supply_volts);
        p.why = std::move(why);
        p.needs = needs(*at);
        return p;
    }

    Proposal found() const {
        Proposal p = base();
        p.kind = Proposal::Kind::Found;
        p.parts = parts(best_, true);
        const int m = best_member(best_);
        p.why = h_.fault(m).what(session_.supply_volts);
        return p;
    }

    // What a reading at a point would say, as each member has it: for a point read already,
    // only whether the member takes that reading as a slip (read again the same, only a slip
    // weighs less; a floating pin's 1,50 В against a prediction of 1,30 В weighs the same however
    // often it is read), else the outcome the member predicts.
    template <class Use> auto by_outcome(const Point& c, Use use) const {
        if (const Evidence* e = evidence_at(c))
            return use([this, e](int m) -> std::uint16_t {
                return h_.agreement(m, *e) <= slip(*e) * (1 + 1e-9) ? 1 : 0;
            });
        const int at = board::meter_index(c.id());
        return use([this, &c, at](int m) { return h_.outcome(m, c.step, at); });
    }

    const Evidence* evidence_at(const Point& c) const {
        for (const Evidence& e : ev_)
            if (e.step == c.step && e.at == &c)
                return &e;
        return nullptr;
    }

    // The information a reading at a point gives on which group holds the fault, in bits: what
    // its outcome tells, less what it tells only of a valued fault's value.
    double gain(const Point& c) const {
        return by_outcome(c, [this](auto outcome) {
            thread_local std::vector<std::pair<std::uint16_t, double>> outs;
            outs.clear();
            double total = 0;
            for (int m : active_) {
                const double x = post_[static_cast<std::size_t>(m)];
                if (x <= 0)
                    continue;
                add(outs, outcome(m), x);
                total += x;
            }
            if (total <= 0)
                return 0.0;
            double g = entropy(outs, total);
            for (const std::vector<int>& members : valued_) {
                outs.clear();
                double mass = 0;
                for (int m : members) {
                    const double x = post_[static_cast<std::size_t>(m)];
                    if (x <= 0)
                        continue;
                    add(outs, outcome(m), x);
                    mass += x;
                }
                if (mass > 0)
                    g -= mass / total * entropy(outs, mass);
            }
            return g;
        });
    }

    // Once every explanation a reading could tell from the best was spoken against, what is
    // left is to speak against each a second time (no found while one slip could explain it
    // away): for each member of the best group, weighed by how likely it is, the explanations
    // of other groups resting on fewer than two readings against them that this reading would
    // speak against. One reading that speaks against several at once saves readings; a reading
    // taken again counts as any other. If the best group is wrong, these are the readings that
    // show it.
    double against(const Point& c) const {
        return by_outcome(c, [this](auto outcome) {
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
    Proposal split() const {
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
            if (!pick || cs < *cost(*pick->point) ||
                (cs == *cost(*pick->point) && s.gain > pick->gain))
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

    static void add(std::vector<std::pair<std::uint16_t, double>>& outs, std::uint16_t o,
                    double x) {
        for (auto& [key, sum] : outs)
            if (key == o) {
                sum += x;
                return;
            }
        outs.emplace_back(o, x);
    }

    static double entropy(const std::vector<std::pair<std::uint16_t, double>>& outs, double total) {
        double h = 0;
        for (const auto& [o, x] : outs)
            if (x > 0)
                h -= x / total * std::log2(x / total);
        return h;
    }

    // The likeliest groups and what each reads at a point: "cable:D2 (1,50 В), LPT:4 (4,90 В)".
    std::string contenders(const Point& p) const {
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

    // The faults given explain the readings (no more is found beside them); with none given,
    // the board looks good.
    Proposal nothing_more() const {
        if (h_.base().empty())
            return looks_good();
        Proposal p = base();
        p.kind = Proposal::Kind::AllExpected;
        p.why = "nothing more than the faults given";
        return p;
    }

    // The board looks good so far: a tester certifies nothing it did not measure, so the next
    // point the steps ask for, the one most likely to show a fault first.
    Proposal looks_good() const {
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
                const bool better =
                    !pick || shows > pick_p * (1 + kClose) ||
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

} // namespace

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
    }
    return "all as expected";
}

std::vector<std::string> Proposal::lines() const {
    std::vector<std::string> out{first_line()};
    if (kind == Kind::Next) {
        out.push_back("expected on a good board: " + expected);
        if (!needs.empty())
            out.push_back("needs: " + joined(needs));
    }
    if (!repair.empty())
        out.push_back("repair: " + repair);
    out.push_back("why: " + why);
    if (remaining > 0) // none weighed for the reading that confirms a repair
        out.push_back("hypotheses: " + std::to_string(remaining) + " remain, the most likely " +
                      best + " at " + decimal(best_probability, 2));
    return out;
}

Proposal propose_one(const SessionRecord& session, int current_step,
                     std::shared_ptr<const Hypotheses> given) {
    return Guide(session, current_step, std::move(given)).run();
}

} // namespace qor::diagnosis
