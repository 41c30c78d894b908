// The guide followed on a simulated board, the technician reading the simulator's meter.

#include "board/simulator.h"
#include "diagnosis/guide.h"
#include "diagnosis/repair.h"

#include <algorithm>

#include <chrono>
#include <cmath>
#include <cstdint>

namespace qor::diagnosis {

namespace {

// A slip of the technician's in place of what the meter showed.
Value slipped(const Value& v, Technician::Slip slip, const board::Simulator& sim, const Point& p) {
    // Every kind but volts is treated as a yes/no answer, so all four slips turn such a reading
    // into its opposite.
    const bool yes_no = v.kind != Value::Kind::Volts;
    const Value flipped = v.kind == Value::Kind::Ok ? Value::bad() : Value::ok();
    switch (slip) {
    case Technician::Slip::Decimal:
        return yes_no ? flipped : Value::of(v.volts / 10);
    case Technician::Slip::Neighbour: {
        if (yes_no)
            return flipped;
        const std::vector<Point>& points = step_points(p.step);
        // The modulo wraps round: with three points, the last (i = 2) takes the value of point 0.
        // The last point also matches whatever its id, so the return after the loop is reached
        // only when the step has no points.
        for (std::size_t i = 0; i < points.size(); ++i)
            if (points[i].id() == p.id() || i + 1 == points.size()) {
                const Point& n = points[(i + 1) % points.size()];
                // A neighbour without a finite voltage cannot be copied, so the slip becomes a
                // decimal one.
                const double nv = sim.volts(n.id());
                return Value::of(std::isfinite(nv) ? nv : v.volts / 10);
            }
        return Value::of(v.volts / 10);
    }
    case Technician::Slip::Flip:
        return yes_no ? flipped : Value::of(v.volts / 10);
    case Technician::Slip::Reversed:
        return yes_no ? flipped : Value::of(-v.volts - 0.6);
    }
    return v;
}

} // namespace

GuidedRun follow_guide(const std::vector<board::Fault>& faults, double supply, int limit,
                       const Technician& technician) {
    std::vector<board::Fault> left = faults;
    board::Simulator sim(left, supply);
    GuidedRun run;
    SessionRecord& session = run.session;
    session.supply_volts = supply;
    int at = kFirstStep;
    sim.enter(at);
    // Unsigned arithmetic wraps, so the same seed gives the same noise on each run.
    std::uint32_t state = technician.seed * 2654435761u + 1;
    auto uniform = [&state] { // -1..1
        state = state * 1664525u + 1013904223u;
        // The shift keeps the upper 24 bits: a state of 0x80000000 gives 0.5, which maps to 0; 1
        // itself is never reached.
        return static_cast<double>(state >> 8) / static_cast<double>(1u << 24) * 2 - 1;
    };
    for (;;) {
        const auto start = std::chrono::steady_clock::now();
        run.last = propose(session, at);
        run.decision_ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        // A repair takes no reading, so the limit alone would not end a run that keeps naming
        // parts; the cap on groups found does.
        if (run.last.kind == Proposal::Kind::Found && technician.repairs && run.readings < limit &&
            run.found.size() < 8) {
            const std::vector<std::string>& parts = run.last.parts;
            for (const std::vector<std::string>& g :
                 run.last.groups.empty() ? std::vector<std::vector<std::string>>{parts}
                                         : run.last.groups) {
                run.found.push_back(g);
                run.found_at.push_back(run.readings);
            }
            // A part named wrongly removes nothing here, and the board keeps its fault for the
            // guide to go on with.
            std::erase_if(left, [&](const board::Fault& f) {
                return std::find(parts.begin(), parts.end(), f.part()) != parts.end();
            });
            record_repair(session, parts, {});
            // The new simulator has not entered any step yet, so the current one is entered again
            // before the next reading.
            sim = board::Simulator(left, supply);
            sim.enter(at);
            continue;
        }
        // At the limit, run.last can still hold a proposal that was not measured.
        if (run.last.kind != Proposal::Kind::Next || run.readings >= limit)
            return run;
        const Point& p = *run.last.point;
        if (p.step != at) {
            at = p.step;
            sim.enter(at);
        }
        Value v = sim.read(p.id());
        // With noise 0.02, 5 V reads between 4.9 and 5.1.
        if (v.kind == Value::Kind::Volts && technician.noise > 0)
            v.volts *= 1 + technician.noise * uniform();
        // Compared before the count goes up, so slip_at 0 is the first reading.
        if (run.readings == technician.slip_at)
            v = slipped(v, technician.slip, sim, p);
        session.retake({p.step, p.id(), v, {}});
        run.walk.push_back(run.last.first_line() + " = " + value_text(v) + "  (" + run.last.why +
                           ")");
        ++run.readings;
    }
}

} // namespace qor::diagnosis
