#include "diagnosis/hypotheses.h"

#include "board/simulator.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>

namespace qor::diagnosis {
namespace {

using board::bands_of;
using board::Fault;
using board::FaultKind;
using board::Node;
using board::Stage;

// How often each part and mode fails on a board a hobbyist has just soldered, as a weight:
// joints and tracks first, then the cable and the wiring of the motors and supplies, the
// transistors' pinout, and the chips last. Per part and mode; a valued mode weighs as its
// best-fitting value.
double weight(const Fault& f) {
    switch (f.kind) {
    case FaultKind::JointOpen:
    case FaultKind::TrackOpen:
        return 3.0; // a joint missed or cold: the commonest fault of a hand-soldered board
    case FaultKind::JointWeak:
    case FaultKind::TrackWeak:
        return 1.5; // a joint that conducts badly
    case FaultKind::Bridge:
        return 2.0; // neighbouring pins and tracks, a blob of solder between them
    case FaultKind::PortDead:
        return 2.0; // the wrong address, or a port switched off in the BIOS
    case FaultKind::PortBitDead:
        return 0.3; // one output of the port gone
    case FaultKind::CableOpen:
        return 1.0; // a home-made cable, a wire off at its plug
    case FaultKind::GroundMissing:
        return 2.0; // a cable without the ground wires, an unplugged common
    case FaultKind::Supply12:
        return 3.0; // the wrong or an unplugged supply
    case FaultKind::Supply5:
        return 2.0; // the regulator missing, turned round or overloaded
    case FaultKind::DriverOpen:
    case FaultKind::SpindleOpen:
        return 1.5; // a transistor soldered with the wrong pinout
    case FaultKind::DriverShort:
    case FaultKind::SpindleShort:
        return 0.7;
    case FaultKind::BaseResistorOpen:
    case FaultKind::SpindleResistorOpen:
        return 0.8;
    case FaultKind::PhasesSwapped:
        return 2.0; // a motor's leads in the wrong order: the rule with unknown motors
    case FaultKind::CoilOpen:
        return 0.5;
    case FaultKind::JogTooFast:
        return 1.5;
    case FaultKind::LatchDead:
        return 0.5; // a chip from the drawer, or one put in the wrong way round
    case FaultKind::OutputStuck:
        return 0.1;
    case FaultKind::Port33:
        break;
    }
    return 0;
}

// "No fault" against all the faults together, before any reading.
constexpr double kNoFault = 0.3;

// The values a valued fault is tried at.
std::vector<double> grid(FaultKind kind, double supply) {
    std::vector<double> out;
    switch (kind) {
    // A supply is a fault only where the board misbehaves with it: under the range it works
    // with, not merely outside its band.
    case FaultKind::Supply5:
    case FaultKind::Supply12: {
        const board::Node& n = *board::node(kind == FaultKind::Supply5 ? board::kLogicSupplyId
                                                                       : board::kDriverSupplyId);
        const double low = board::works_with(n, supply)->low;
        for (int i = 0; i / 10.0 < low - 1e-9; ++i)
            out.push_back(i / 10.0);
        break;
    }
    case FaultKind::Bridge: {
        // Where two outputs driven apart may settle, both ends tried.
        const board::ValueRange r = board::value_range(kind);
        for (long i = std::lround(r.low * 10); i <= std::lround(r.high * 10); ++i)
            out.push_back(static_cast<double>(i) / 10.0);
        break;
    }
    default: {
        // Between the bands of a logic line, its edges left to the bands.
        const board::ValueRange r = board::value_range(kind);
        for (long i = std::lround(r.low * 10) + 1; i < std::lround(r.high * 10); ++i)
            out.push_back(static_cast<double>(i) / 10.0);
        break;
    }
    }
    return out;
}

// 0: the low band, 1: the high one, 2: neither (between them or beyond). A supply's one
// state is the range the board works with.
int state_of(const Node& n, double v, double supply) {
    if (const auto span = board::works_with(n, supply))
        return v >= span->low - 1e-9 && v <= span->high + 1e-9 ? 1 : 2;
    const auto [low, high] = bands_of(n);
    if (low && board::fit(*low, v, supply) == board::Fit::Good)
        return 0;
    if (!board::yes_no(high) && board::fit(high, v, supply) == board::Fit::Good)
        return 1;
    return 2;
}

// The states a reading may be in, as Evidence::states: a reading within the meter's
// tolerance of an edge may lie on either side of it.
int states_of(const Node& n, double v, double supply) {
    if (const auto span = board::works_with(n, supply)) {
        const double t = board::meter_tolerance(v);
        return v + t >= span->low && v - t <= span->high ? 2 : 0;
    }
    const auto [low, high] = bands_of(n);
    int out = 0;
    if (low && board::within(*low, v, supply))
        out |= 1;
    if (!board::yes_no(high) && board::within(high, v, supply))
        out |= 2;
    return out;
}

// Readings between the bands within this of each other are taken as the same.
double spread(double v) {
    return std::max(0.15, 0.05 * std::fabs(v));
}

// A data line a port drives sits near 0 V or near its supply; one that two outputs fight over
// (a bridge) may sit anywhere from 0,5 to 2,5 V, within a band or not: such a prediction is
// compared by its volts, so that 0 V on a line does not pass for a fight at 0,6 V.
bool fought(const Node& n, double v) {
    switch (n.stage) {
    case Stage::Connector:
    case Stage::LatchInput:
    case Stage::LatchEnable:
    case Stage::SpindleBase:
        return v > 0.3 && v < 3.0;
    default:
        return false;
    }
}

std::uint16_t outcome_of(const Node& n, float v, double supply) {
    if (v == Hypotheses::kOk)
        return 0;
    if (v == Hypotheses::kBad)
        return 1;
    const int s = fought(n, v) ? 2 : state_of(n, v, supply);
    if (s < 2)
        return static_cast<std::uint16_t>(2 + s);
    return static_cast<std::uint16_t>(4 + std::lround(std::max(0.0f, v) / 0.3));
}

// A meter's reading as the table keeps it; the motors are checked at the jog's step only.
float meter_value(const board::Simulator& sim, const Node& n, int index, int step) {
    if (n.stage == Stage::Motor && step != kJogStep)
        return Hypotheses::kBad;
    const board::Meter r = sim.read(index);
    switch (r.kind) {
    case board::Meter::Kind::Ok:
        return Hypotheses::kOk;
    case board::Meter::Kind::Bad:
        return Hypotheses::kBad;
    case board::Meter::Kind::Volts:
        break;
    }
    return static_cast<float>(r.volts);
}

// Whether an earlier reading says what the latest does: the same yes/no, volts in the same
// states, or between the bands close to each other.
bool same(const Point& p, const Value& before, const Evidence& latest, double supply) {
    if (before.kind != latest.value.kind)
        return false;
    if (before.kind != Value::Kind::Volts)
        return true;
    const int states = states_of(*p.node, before.volts, supply);
    if (states != latest.states)
        return false;
    return states != 0 ||
           std::fabs(before.volts - latest.value.volts) <= spread(latest.value.volts);
}

} // namespace

void* map_pages(std::size_t bytes) {
    void* at = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED)
        throw std::bad_alloc();
    return at;
}

void unmap_pages(void* at, std::size_t bytes) {
    munmap(at, bytes);
}

bool reversed(const Value& value) {
    return value.kind == Value::Kind::Volts && value.volts < board::kReversed;
}

Hypotheses::Hypotheses(double supply, std::vector<Fault> base, const std::vector<bool>& wanted)
    : supply_(supply), base_(std::move(base)), points_(board::meter_points().size()) {
    faults_.push_back({});
    family_.push_back(-1);
    prior_.push_back(0);
    // "No fault" weighs against every family, those left out included. `wanted` counts the
    // members as the plain hypotheses have them: no fault, then each family's values in turn.
    double total = 0;
    std::size_t plain = 1; // the plain hypotheses' member this one would be
    std::vector<Fault> seen_families;
    const auto wants = [&](std::size_t m) {
        return wanted.empty() || (m < wanted.size() && wanted[m]);
    };
    for (const Fault& f : board::fault_catalogue()) {
        if (!f.is_fault())
            continue;
        // A valued mode's catalogue entries (a supply's missing and low) are one family.
        bool seen = false;
        for (const Fault& have : seen_families)
            seen = seen || (f.valued() && have.kind == f.kind && have.part() == f.part());
        if (seen)
            continue;
        seen_families.push_back(f);
        total += weight(f);
        Family fam{f, weight(f), members(), 0, 0};
        const std::vector<double> values =
            f.valued() ? grid(f.kind, supply) : std::vector<double>{f.volts};
        for (double v : values) {
            if (!wants(plain++))
                continue;
            Fault m = f;
            m.volts = v;
            faults_.push_back(m);
            family_.push_back(static_cast<int>(families_.size()));
            prior_.push_back(fam.weight);
            ++fam.count;
        }
        if (fam.count > 0)
            families_.push_back(fam);
    }
    prior_[0] = total * kNoFault / (1 - kNoFault);
    const double all = total + prior_[0];
    for (double& p : prior_)
        p /= all;
    for (Family& fam : families_)
        fam.weight /= all;

    for (int s = kFirstStep; s <= kLastStep; ++s)
        for (const auto* list : {&step_points(s), &other_points(s)})
            for (const Point& p : *list)
                candidates_.push_back(&p);

    // Every member's readings as a technician walks the steps in order.
    const auto& nodes = board::nodes();
    table_.assign(faults_.size() * kSteps * points_, 0.0f);
    outcomes_.assign(table_.size(), 0);
    auto simulate = [&](int m) {
        std::vector<Fault> faults = base_;
        if (m > 0)
            faults.push_back(faults_[static_cast<std::size_t>(m)]);
        board::Simulator sim(faults, supply);
        for (int s = kFirstStep; s <= kLastStep; ++s) {
            sim.enter(s);
            for (std::size_t i = 0; i < points_; ++i) {
                const Node& n = nodes[i];
                const float v = meter_value(sim, n, static_cast<int>(i), s);
                const std::size_t at = index(m, s, static_cast<int>(i));
                table_[at] = v;
                outcomes_[at] = outcome_of(n, v, supply);
            }
        }
    };
    for (int m = 0; m < members(); ++m)
        simulate(m);

    footprint_.assign(faults_.size(), 0);
    for (int m = 0; m < members(); ++m)
        for (const Point* p : candidates_) {
            const int at = board::meter_index(p->id());
            footprint_[static_cast<std::size_t>(m)] +=
                outcome(m, p->step, at) != outcome(0, p->step, at);
        }

    // A group: the families no reading a technician may take tells apart (a valued family
    // compared at its catalogue value), and those that name the same part, whatever its mode.
    const std::size_t n = families_.size();
    std::vector<std::size_t> root(n);
    for (std::size_t f = 0; f < n; ++f)
        root[f] = f;
    auto find = [&root](std::size_t f) {
        while (root[f] != f)
            f = root[f] = root[root[f]];
        return f;
    };
    std::map<std::vector<std::uint16_t>, std::size_t> signatures;
    std::map<std::string, std::size_t> by_part;
    for (std::size_t f = 0; f < n; ++f) {
        const Family& fam = families_[f];
        int rep = fam.first;
        for (int k = 0; k < fam.count; ++k)
            if (std::fabs(faults_[static_cast<std::size_t>(fam.first + k)].volts -
                          fam.fault.volts) < 1e-9)
                rep = fam.first + k;
        std::vector<std::uint16_t> sig;
        for (const Point* p : candidates_)
            sig.push_back(outcome(rep, p->step, board::meter_index(p->id())));
        for (std::size_t other : {signatures.try_emplace(sig, f).first->second,
                                  by_part.try_emplace(fam.fault.part(), f).first->second})
            root[find(f)] = find(other);
    }
    std::map<std::size_t, int> numbered;
    for (std::size_t f = 0; f < n; ++f) {
        const auto [it, fresh] = numbered.try_emplace(find(f), groups_);
        if (fresh) {
            ++groups_;
            group_members_.emplace_back();
        }
        families_[f].group = it->second;
        group_members_[static_cast<std::size_t>(it->second)].push_back(static_cast<int>(f));
    }
    for (auto& g : group_members_)
        std::stable_sort(g.begin(), g.end(), [this](int a, int b) {
            return families_[static_cast<std::size_t>(a)].weight >
                   families_[static_cast<std::size_t>(b)].weight;
        });
}

std::shared_ptr<const Hypotheses> Hypotheses::for_supply(double supply) {
    // The supplies asked for last; one set of predictions is a few megabytes.
    constexpr std::size_t kKept = 4;
    static std::mutex guard;
    static std::deque<std::shared_ptr<const Hypotheses>> kept;
    const std::lock_guard<std::mutex> lock(guard);
    for (auto it = kept.begin(); it != kept.end(); ++it)
        if ((*it)->supply() == supply) {
            auto found = *it;
            kept.erase(it);
            kept.push_front(found);
            return found;
        }
    kept.push_front(std::shared_ptr<const Hypotheses>(new Hypotheses(supply, {}, {})));
    if (kept.size() > kKept)
        kept.pop_back();
    return kept.front();
}

std::shared_ptr<const Hypotheses> Hypotheses::given(double supply, const std::vector<Fault>& base,
                                                    const std::vector<bool>& wanted) {
    if (base.empty() && wanted.empty())
        return for_supply(supply);
    if (!base.empty())
        return std::shared_ptr<const Hypotheses>(new Hypotheses(supply, base, wanted));
    // Parts left out alone (repaired in vain): asked for at every decision after, and nearly a
    // whole set, so the last one is kept.
    static std::mutex guard;
    static std::shared_ptr<const Hypotheses> last;
    static std::vector<bool> last_wanted;
    const std::lock_guard<std::mutex> lock(guard);
    if (!last || last->supply() != supply || last_wanted != wanted) {
        last = std::shared_ptr<const Hypotheses>(new Hypotheses(supply, base, wanted));
        last_wanted = wanted;
    }
    return last;
}

double slip(const Evidence& e) {
    return std::pow(kSlip, 1 + e.confirmed);
}

namespace {

// A reading against a prediction's state (0 low, 1 high, 2 between the bands at p volts).
double against(const Evidence& e, int want, float p) {
    if (want < 2)
        return e.states >> want & 1 ? 1.0 : slip(e);
    const double z = (e.value.volts - p) / spread(p);
    return std::max(slip(e), std::exp(-0.5 * z * z));
}

} // namespace

namespace {

// A yes/no given at a point read in volts: a ✓ says the meter showed the point's band, a ✗
// that it did not. Near an edge, within the meter's tolerance, a prediction may read either way.
double given_at_volts(const Evidence& e, float p, double supply) {
    const Band band = e.at->band;
    const double t = board::meter_tolerance(p);
    const bool maybe_in = board::within(band, p, supply);
    const bool surely_in = board::fit(band, p - t, supply) == board::Fit::Good &&
                           board::fit(band, p + t, supply) == board::Fit::Good;
    const bool agrees = e.value.kind == Value::Kind::Ok ? maybe_in : !surely_in;
    return agrees ? 1.0 : slip(e);
}

// The one agreement: a reading against a prediction p and its outcome (outcome_of).
double agreement_of(const Evidence& e, std::uint16_t o, float p, double supply) {
    if (e.value.kind != Value::Kind::Volts) {
        if (o > 1)
            return given_at_volts(e, p, supply);
        return (o == 0) == (e.value.kind == Value::Kind::Ok) ? 1.0 : slip(e);
    }
    if (o <= 1)
        return slip(e);
    return against(e, o == 2 ? 0 : o == 3 ? 1 : 2, p);
}

} // namespace

double agreement(const Evidence& e, float p, double supply) {
    return agreement_of(e, outcome_of(*e.at->node, p, supply), p, supply);
}

double Hypotheses::agreement(int member, const Evidence& e) const {
    return agreement_of(e, outcome(member, e.step, e.point), predicted(member, e.step, e.point),
                        supply_);
}

bool Hypotheses::tells(int truth, int other, const Point& p, int point) const {
    const std::uint16_t a = outcome(truth, p.step, point), b = outcome(other, p.step, point);
    if (a == b)
        return false;
    if (a <= 1 || b <= 1)
        return true;
    const float v = predicted(truth, p.step, point);
    if (!fought(*p.node, v) && !fought(*p.node, predicted(other, p.step, point)))
        return true;
    const Value read = Value::of(v);
    const Evidence e{p.step, point, &p, read, Verdict{}, states_of(*p.node, v, supply_), 0};
    return !explains(other, e);
}

std::vector<float> predict(const std::vector<Fault>& faults, double supply,
                           const std::vector<Evidence>& evidence) {
    std::vector<float> out(evidence.size(), 0.0f);
    board::Simulator sim(faults, supply);
    for (int s = kFirstStep; s <= kLastStep; ++s) {
        sim.enter(s);
        for (std::size_t i = 0; i < evidence.size(); ++i)
            if (evidence[i].step == s)
                out[i] = meter_value(sim, *evidence[i].at->node, evidence[i].point, s);
    }
    return out;
}

std::vector<Evidence> evidence_of(const SessionRecord& session) {
    std::vector<Evidence> out;
    for (const Entry& e : session.readings) {
        const Point* p = find_point(e.step, e.point);
        if (!p || reversed(e.value))
            continue;
        Evidence ev{e.step,
                    board::meter_index(e.point),
                    p,
                    e.value,
                    judge(*p, e.value, session.supply_volts),
                    0,
                    0};
        if (e.value.kind == Value::Kind::Volts)
            ev.states = states_of(*p->node, e.value.volts, session.supply_volts);
        for (const Entry& before : session.earlier)
            if (before.step == e.step && before.point == e.point &&
                same(*p, before.value, ev, session.supply_volts))
                ++ev.confirmed;
        out.push_back(ev);
    }
    return out;
}

Scores posterior(const Hypotheses& h, const std::vector<Evidence>& evidence) {
    const auto members = static_cast<std::size_t>(h.members());
    Scores out{std::vector<double>(members), std::vector<double>(members)};
    for (int m = 0; m < h.members(); ++m) {
        double l = 0;
        for (const Evidence& e : evidence)
            if (const double a = h.agreement(m, e); a < 1.0)
                l += std::log(a);
        out.loglik[static_cast<std::size_t>(m)] = l;
    }
    // A family's weight times its best fit; among its values, by fit.
    std::vector<double> best(h.families().size(), -1e300);
    for (int m = 1; m < h.members(); ++m) {
        double& b = best[static_cast<std::size_t>(h.family_of(m))];
        b = std::max(b, out.loglik[static_cast<std::size_t>(m)]);
    }
    double top = out.loglik[0] + std::log(h.prior(0));
    for (std::size_t f = 0; f < best.size(); ++f)
        top = std::max(top, best[f] + std::log(h.families()[f].weight));
    std::vector<double> family(best.size()), share(best.size(), 0.0);
    for (std::size_t f = 0; f < best.size(); ++f)
        family[f] = std::exp(best[f] + std::log(h.families()[f].weight) - top);
    for (int m = 1; m < h.members(); ++m) {
        const auto f = static_cast<std::size_t>(h.family_of(m));
        share[f] += std::exp(out.loglik[static_cast<std::size_t>(m)] - best[f]);
    }
    double sum = out.mass[0] = std::exp(out.loglik[0] + std::log(h.prior(0)) - top);
    for (int m = 1; m < h.members(); ++m) {
        const auto f = static_cast<std::size_t>(h.family_of(m));
        sum += out.mass[static_cast<std::size_t>(m)] =
            family[f] * std::exp(out.loglik[static_cast<std::size_t>(m)] - best[f]) / share[f];
    }
    for (double& p : out.mass)
        p /= sum;
    return out;
}

} // namespace qor::diagnosis
