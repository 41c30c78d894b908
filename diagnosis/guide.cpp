#include "diagnosis/guide.h"

#include "board/simulator.h"
#include "diagnosis/hypotheses.h"

#include <algorithm>
#include <chrono>
#include <cmath>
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

std::string decimal(double v, int decimals) {
    return board::volts(v, decimals);
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& s : items)
        out += (out.empty() ? "" : ", ") + s;
    return out;
}

// What it takes to read a point from where the technician is: the step they are at costs
// nothing, a motor check little, another step a step change.
double cost(const Point& p, int current) {
    if (p.step == current)
        return 0;
    if (p.node->stage == board::Stage::Motor)
        return 0.5;
    return 1;
}

class Guide {
public:
    Guide(const Session& s, int current)
        : session_(s), held_(Hypotheses::for_supply(s.supply_volts)), h_(*held_),
          ev_(evidence_of(s)), scores_(posterior(h_, ev_)), post_(scores_.mass), current_(current) {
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
        for (const Entry& e : s.readings)
            measured_.insert({e.step, e.point});
        for (const Evidence& e : ev_)
            any_wrong_ = any_wrong_ || e.verdict != Verdict::Expected;
        const double top = *std::max_element(post_.begin(), post_.end());
        for (int m = 0; m < h_.members(); ++m)
            if (post_[static_cast<std::size_t>(m)] >= 1e-7 * top)
                active_.push_back(m);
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
        if (!any_wrong_ && none >= kFound)
            return looks_good();
        if (mass(best_) >= kFound && settled())
            return found();
        if (Proposal p = split(); p.point)
            return p;
        if (mass(best_) > none)
            return found();
        return looks_good();
    }

private:
    std::size_t family(int m) const { return static_cast<std::size_t>(h_.family_of(m)); }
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
        return out;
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

    // The information a reading at a point gives on which group holds the fault, in bits, for
    // these member weights: what its outcome tells, less what it tells only of a valued
    // fault's value.
    double gain(const Point& c, const std::vector<double>& w) const {
        const int at = board::meter_index(c.id());
        thread_local std::vector<std::pair<std::uint16_t, double>> outs;
        outs.clear();
        double total = 0;
        for (int m : active_) {
            const double x = w[static_cast<std::size_t>(m)];
            if (x <= 0)
                continue;
            add(outs, h_.outcome(m, c.step, at), x);
            total += x;
        }
        if (total <= 0)
            return 0;
        double g = entropy(outs, total);
        for (const std::vector<int>& members : valued_) {
            outs.clear();
            double mass = 0;
            for (int m : members) {
                const double x = w[static_cast<std::size_t>(m)];
                if (x <= 0)
                    continue;
                add(outs, h_.outcome(m, c.step, at), x);
                mass += x;
            }
            if (mass > 0)
                g -= mass / total * entropy(outs, mass);
        }
        return g;
    }

    // The point that splits the groups still standing best: the most information on which
    // group holds the fault, the cheaper one of those close to the best.
    Proposal split() const {
        struct Scored {
            const Point* point;
            double gain;
        };
        std::vector<Scored> scored;
        for (const Point* c : h_.candidates()) {
            if (measured_.count({c->step, c->id()}))
                continue;
            const double g = gain(*c, post_);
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
            if (!pick || cost(*s.point, current_) < cost(*pick->point, current_) ||
                (cost(*s.point, current_) == cost(*pick->point, current_) && s.gain > pick->gain))
                pick = &s;
        }
        return next(pick->point, "of the hypotheses left it splits " + contenders(*pick->point) +
                                     " best: " + decimal(pick->gain, 2) + " bits");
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
                const bool better =
                    !pick || shows > pick_p * (1 + kClose) ||
                    (shows >= pick_p * (1 - kClose) && cost(p, current_) < cost(*pick, current_));
                if (better) {
                    pick = &p;
                    pick_p = shows;
                }
            }
        if (!pick) {
            if (any_wrong_)
                return found();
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

    const Session& session_;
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
    bool any_wrong_ = false;
    std::vector<int> active_;
    std::vector<std::vector<int>> valued_;
};

} // namespace

std::string Proposal::first_line() const {
    switch (kind) {
    case Kind::Next:
        return "next: step " + std::to_string(point->step) + " " + point->id();
    case Kind::Found:
        return "found: " + joined(parts);
    case Kind::AllExpected:
        break;
    }
    return "all as expected";
}

std::vector<std::string> Proposal::lines() const {
    std::vector<std::string> out{first_line()};
    if (kind == Kind::Next)
        out.push_back("expected on a good board: " + expected);
    out.push_back("why: " + why);
    out.push_back("hypotheses: " + std::to_string(remaining) + " remain, the most likely " + best +
                  " at " + decimal(best_probability, 2));
    return out;
}

Proposal propose(const Session& session, int current_step) {
    return Guide(session, current_step).run();
}

GuidedRun follow_guide(const std::vector<board::Fault>& faults, double supply, int limit) {
    board::Simulator sim(faults, supply);
    GuidedRun run;
    Session& session = run.session;
    session.supply_volts = supply;
    int at = kFirstStep;
    sim.enter(at);
    for (;;) {
        const auto start = std::chrono::steady_clock::now();
        run.last = propose(session, at);
        run.decision_ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        if (run.last.kind != Proposal::Kind::Next || run.readings >= limit)
            return run;
        const Point& p = *run.last.point;
        if (p.step != at) {
            at = p.step;
            sim.enter(at);
        }
        const board::Meter m = sim.read(p.id());
        const Value v = m.kind == board::Meter::Kind::Ok    ? Value::ok()
                        : m.kind == board::Meter::Kind::Bad ? Value::bad()
                                                            : Value::of(m.volts);
        session.set({p.step, p.id(), v, {}});
        ++run.readings;
    }
}

} // namespace qor::diagnosis
