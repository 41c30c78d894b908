/*
 * Says what a good board reads at each point and step, and judges readings against that. build
 * lists the points each step asks for with their bands, band_edges turns a band into voltages, and
 * fit sorts a voltage into good, grey or out. For points a step does not ask about, decided
 * replays the steps' bytes into a board and lets band_now read the band off its reference
 * simulator. The text functions phrase the same edges for display, so a changed edge shows up in
 * verdicts and wording alike.
 */
#include "board/bands.h"

#include "board/simulator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

namespace qor::board {
namespace {

// The order of the add calls is the order in which step_asks hands out the points.
std::vector<Ask> build(int step) {
    std::vector<Ask> out;
    auto add = [&out](const std::string& id, Band band) { out.push_back({node(id), band}); };
    if (step == kSupplyStep) {
        add(kLogicSupplyId, Band::Logic5V);
        add(kDriverSupplyId, Band::Supply);
        add(kGroundId, Band::Continuity);
    }
    if (is_line_step(step)) {
        // The line at the connector, then where it goes: the coil bits to every latch's
        // input, an enable to its latch's two enable pins, bit 7 to the spindle transistor.
        const int bit = line_of_step(step), byte = 1 << bit;
        add(lpt_id(bit), Band::High);
        if (byte & kCoilBits)
            for (Axis axis : kAllAxes)
                add(latch_id(axis, kLatchInputs[bit]), Band::High);
        // An axis is asked about only when the raised line is its own enable bit; its two enable
        // pins then both have to follow.
        for (Axis axis : kAllAxes)
            if (byte & enable_bit(axis))
                for (int pin : kLatchEnables)
                    add(latch_id(axis, pin), Band::High);
        if (byte & kSpindle) {
            add(kSpindleBaseId, Band::High);
            add(kSpindleSwitchId, Band::Open);
        }
    }
    // The opposite of the spindle line's own step: base low, switch closed.
    if (step == kSpindleOffStep) {
        add(kSpindleBaseId, Band::Low);
        add(kSpindleSwitchId, Band::Closed);
    }
    if (is_coil_step(step)) {
        const int bit = coil_of_step(step);
        for (Axis axis : kAllAxes)
            add(latch_id(axis, kLatchOutputs[bit]), Band::OutputHigh);
        // Open is the low-voltage band and Closed the one near the supply. A raised latch output
        // therefore goes with a driver that reads low.
        for (Axis axis : kAllAxes)
            add(driver_id(axis, bit), Band::Open);
    }
    if (step == kNoCoilStep) {
        // The mirror of a coil step: every latch output low, every driver closed.
        for (Axis axis : kAllAxes)
            for (int pin : kLatchOutputs)
                add(latch_id(axis, pin), Band::OutputLow);
        for (Axis axis : kAllAxes)
            for (int bit = 0; bit < 4; ++bit)
                add(driver_id(axis, bit), Band::Closed);
    }
    if (step == kJogStep)
        for (Axis axis : kAllAxes)
            for (Direction turn : {Direction::Forward, Direction::Back})
                add(motor_id(axis, turn), Band::Turns);
    return out;
}

// Whether the step itself raises the axis's enable in one of its bytes. If not, that latch keeps
// what an earlier step gave it.
bool writes_open(int step, Axis axis) {
    for (std::uint8_t byte : step_writes(step))
        if (byte & enable_bit(axis))
            return true;
    return false;
}

} // namespace

std::string volts(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s(buf);
    for (char& c : s)
        if (c == '.')
            c = ',';
    return s;
}

std::string number(double v, int decimals, Language language) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s(buf);
    // Zeros are trimmed only behind a decimal point, otherwise 100 would shrink to 1. With two
    // decimals 2.40 becomes 2.4 and 5.00 becomes 5.
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.pop_back();
    }
    if (language == Language::Russian)
        for (char& c : s)
            if (c == '.')
                c = ',';
    return s;
}

bool yes_no(Band band) {
    return band == Band::Turns || band == Band::Continuity;
}

// The edges in order: low, high, whether high itself is good, then how far the grey reaches below
// and above. Where a grey edge equals the good edge there is no grey on that side. Bands checked
// by yes or no have no edges.
std::optional<BandEdges> band_edges(Band band, double supply) {
    switch (band) {
    case Band::High:
        // More than a TTL level on a logic line is a short to a supply, not a 1.
        return BandEdges{kLogicHigh, kLineTop, true, kLogicLow, kLineTop};
    case Band::Low:
        // The grey of Low ends where High starts to be good, and the grey of High starts where Low
        // stops being good. The same holds for the other pairs, so a reading between two states is
        // grey for both.
        return BandEdges{kReversed, kLogicLow, true, kReversed, kLogicHigh};
    case Band::OutputHigh:
        return BandEdges{kLogicHigh, kLineTop, true, kOutputLowTop, kLineTop};
    case Band::OutputLow:
        return BandEdges{kReversed, kOutputLowTop, false, kReversed, kLogicHigh};
    case Band::Open:
        // The top is excluded: a driver reading exactly kOpenTop is grey, both as Open and as
        // Closed.
        return BandEdges{kReversed, kOpenTop, false, kReversed, kClosedShare * supply};
    case Band::Closed:
        return BandEdges{kClosedShare * supply, kVoltsLimit, false, kOpenTop, kVoltsLimit};
    case Band::Logic5V:
        return BandEdges{kLogicSupplyLow, kLogicSupplyHigh, true, kLogicSupplyLow,
                         kLogicSupplyHigh};
    case Band::Supply: {
        // The supply has no grey: outside its share of the nominal voltage it is simply out.
        const double low = (1 - kSupplyShare) * supply, high = (1 + kSupplyShare) * supply;
        return BandEdges{low, high, true, low, high};
    }
    case Band::Continuity:
    case Band::Turns:
        break;
    }
    return std::nullopt;
}

Fit fit(Band band, double v, double supply) {
    // Yes-or-no bands, NaN and infinities are all Out, so callers need no check of their own
    // before asking.
    const std::optional<BandEdges> r = band_edges(band, supply);
    if (!r || !std::isfinite(v))
        return Fit::Out;
    // Edges such as 0.8 x 12 V are meant exactly, whatever the rounding of the product.
    constexpr double e = 1e-9;
    // The rounding margin widens an included top and narrows an excluded one, so a value right on
    // an excluded edge stays outside.
    const bool under_top = r->high_included ? v <= r->high + e : v < r->high - e;
    if (v >= r->low - e && under_top)
        return Fit::Good;
    if (v >= r->grey_below - e && v < r->low - e)
        return Fit::Grey;
    // Just over the top: an included top is already good, an excluded one starts the grey.
    if (!under_top && v < r->grey_above - e)
        return Fit::Grey;
    return Fit::Out;
}

double meter_tolerance(double v) {
    // 1 % of the reading plus 0.05 V: 0.17 V at 12 V, and still 0.05 V at zero.
    return 0.01 * std::fabs(v) + 0.05;
}

// Good if the reading, or the reading moved by the meter's tolerance either way, is good. With a
// lower edge at 9.6 V, 9.5 V passes, as its tolerance of 0.145 V reaches 9.645 V. Only these three
// voltages are tried, so a band must not be narrower than the tolerance.
bool within(Band band, double v, double supply) {
    const double t = meter_tolerance(v);
    return fit(band, v, supply) == Fit::Good || fit(band, v - t, supply) == Fit::Good ||
           fit(band, v + t, supply) == Fit::Good;
}

// The span of a supply in which the rest of the board still works, for the two supply points only;
// the ground has a stage of its own and gets nothing.
std::optional<Span> works_with(const Node& n, double supply) {
    if (n.stage != Stage::Supply)
        return std::nullopt;
    if (n.id == kLogicSupplyId)
        return Span{sim::kLatchSupply, band_edges(Band::Logic5V)->high};
    // A closed driver reads the supply less its pull-up's drop; the motors turn from 0,6.
    const double low =
        std::max(kClosedShare * supply + sim::kPullUpDrop, sim::kMotorSupply * supply);
    return Span{low, band_edges(Band::Supply, supply)->high};
}

std::string expected_short(Band band, double supply, Language language) {
    const bool ru = language == Language::Russian;
    const std::string unit = ru ? " В" : " V";
    switch (band) {
    case Band::Turns:
        return ru ? "вращается" : "turns";
    case Band::Continuity:
        return "< " + number(kContinuityOhms, 2, language) + (ru ? " Ом" : " ohm");
    default:
        break;
    }
    // Turns and Continuity, which have no edges, have returned above, so there is a value to
    // dereference.
    const BandEdges r = *band_edges(band, supply);
    // kReversed and kVoltsLimit mark a side without a real limit, and such a side is not printed:
    // Closed becomes a lone "≥", Open a lone "<".
    const bool floor = r.low > kReversed, ceiling = r.high < kVoltsLimit;
    const auto n = [language](double v) { return number(v, 2, language); };
    if (floor && ceiling)
        return n(r.low) + (ru ? "…" : "...") + n(r.high) + unit;
    if (floor)
        return (ru ? "≥ " : ">= ") + n(r.low) + unit;
    return (r.high_included ? (ru ? "≤ " : "<= ") : "< ") + n(r.high) + unit;
}

std::string expected_text(Band band, double supply, Language language) {
    const bool ru = language == Language::Russian;
    const std::string share = number(kClosedShare, 1, language);
    switch (band) {
    case Band::Closed:
        // Closed depends on the supply, so the text also shows the product its edge comes from.
        return expected_short(band, supply, language) +
               (ru ? " (" + share + " × " + volts(supply) + " В)"
                   : " (" + share + " x " + number(supply, 1, language) + " V)");
    case Band::Supply:
        // In English the supply falls through to the plain range below.
        if (!ru)
            break;
        return expected_short(band, supply) + " (" + volts(supply) + " В ± " +
               number(kSupplyShare * 100) + " %)";
    case Band::Continuity:
        return (ru ? "звонится (" : "continuity (") + expected_short(band, supply, language) + ")";
    default:
        break;
    }
    return expected_short(band, supply, language);
}

std::string expecting(std::string_view expected) {
    return "ожидается: " + std::string(expected);
}

const std::vector<Ask>& step_asks(int step) {
    // Built once at the first call and kept for the life of the program, so references to these
    // lists stay valid.
    static const std::array<std::vector<Ask>, kSteps> all = [] {
        std::array<std::vector<Ask>, kSteps> a;
        for (int s = kFirstStep; s <= kLastStep; ++s)
            a[static_cast<std::size_t>(s - kFirstStep)] = build(s);
        return a;
    }();
    static const std::vector<Ask> none;
    // A number that is no step gets an empty list instead of an index outside the array.
    return is_step(step) ? all[static_cast<std::size_t>(step - kFirstStep)] : none;
}

// The bands of a point's two logic states, low first. Points with a single good reading have no
// low, which is how band_now recognises them.
States bands_of(const Node& n) {
    switch (n.stage) {
    case Stage::Connector:
    case Stage::LatchInput:
    case Stage::LatchEnable:
    case Stage::SpindleBase:
        return {Band::Low, Band::High};
    case Stage::LatchOutput:
        return {Band::OutputLow, Band::OutputHigh};
    case Stage::Driver:
    case Stage::SpindleSwitch:
        // Low and high refer to the voltage here, so the conducting state, Open, comes first.
        return {Band::Open, Band::Closed};
    case Stage::Supply:
        return {std::nullopt, n.id == kLogicSupplyId ? Band::Logic5V : Band::Supply};
    case Stage::Ground:
        return {std::nullopt, Band::Continuity};
    case Stage::Motor:
        break;
    }
    return {std::nullopt, Band::Turns};
}

std::optional<Band> band_now(const BoardLogic& board, const Node& n) {
    const States states = bands_of(n);
    if (!states.low)
        return std::nullopt;
    // The reference side is asked, not the simulator that may carry a fault, so the answer is what
    // a good board would read.
    const Simulator& b = board.reference();
    bool high = false;
    switch (n.stage) {
    case Stage::Connector:
    case Stage::LatchInput:
    case Stage::LatchEnable:
    case Stage::SpindleBase:
        high = b.lines() >> n.bit & 1;
        break;
    case Stage::LatchOutput:
        high = b.latch(n.axis) >> n.bit & 1;
        break;
    case Stage::Driver:
        // Inverted, since an open driver reads low; the spindle switch below works the same way.
        high = !b.driver_open(n.axis, n.bit);
        break;
    case Stage::SpindleSwitch:
        high = !b.spindle();
        break;
    case Stage::Motor:
    case Stage::Supply:
    case Stage::Ground:
        break;
    }
    return high ? states.high : *states.low;
}

// The text for a point as the board stands now, empty when the point has no two states. A faulty
// board shows its voltage only where that differs from a good reading.
std::string reading_now(const BoardLogic& board, const Node& n, double supply) {
    const std::optional<Band> band = band_now(board, n);
    if (!band)
        return {};
    const std::string expected = expected_short(*band, supply);
    if (!board.faulty())
        return expected;
    // Whether it reads as a good board is the board's own physics, at the supply it runs on.
    const double v = board.simulator().volts(n.id);
    return fit(*band, v, board.simulator().supply()) == Fit::Good ? expected : volts(v, 2) + " В";
}

bool reads_open(const BoardLogic& board, const Node& n) {
    const Simulator& s = board.simulator();
    // A grey reading does not count as open.
    return fit(Band::Open, s.volts(n.id), s.supply()) == Fit::Good;
}

// All steps from the first on are replayed because latches hold earlier bytes: the last step's
// bytes alone would leave them in the wrong state. A step past the end gives the board after the
// last one, a step before the first a fresh board.
BoardLogic board_at(int step) {
    BoardLogic b;
    for (int s = kFirstStep; s <= step && s <= kLastStep; ++s)
        for (std::uint8_t byte : step_writes(s))
            b.feed(byte);
    return b;
}

// Returns either a band with no text, or no band and the reason in words. The checks go from the
// specific to the general: a point the step asks for is answered even when the step writes
// nothing.
Decided decided(int step, const Node& n) {
    const std::string at = "step " + std::to_string(step);
    if (!is_step(step))
        return {std::nullopt, "there is no step " + std::to_string(step) + " (steps are " +
                                  std::to_string(kFirstStep) + " to " + std::to_string(kLastStep) +
                                  ")"};
    for (const Ask& a : step_asks(step))
        if (a.point == &n)
            return {a.band, {}};
    if (step_writes(step).empty())
        return {std::nullopt, at + " writes no byte: the jog decides what " + n.id + " reads"};
    switch (n.stage) {
    case Stage::Connector:
    case Stage::LatchInput:
    case Stage::LatchEnable:
    case Stage::SpindleBase:
    case Stage::SpindleSwitch:
        return {band_now(board_at(step), n), {}};
    case Stage::LatchOutput:
    case Stage::Driver:
        // Unlike the lines above, these points follow the step's bytes only while their own latch
        // is open, so an axis the step does not enable gets a reason instead of a band.
        if (writes_open(step, n.axis))
            return {band_now(board_at(step), n), {}};
        return {std::nullopt,
                n.id + " at " + at + " holds what an earlier step wrote: measure it at steps " +
                    std::to_string(kFirstCoilStep) + " to " + std::to_string(kNoCoilStep)};
    case Stage::Motor:
        return {std::nullopt,
                n.id + " is checked with the jog buttons, at step " + std::to_string(kJogStep)};
    case Stage::Supply:
    case Stage::Ground:
        return {std::nullopt, n.id + " is measured at step 0"};
    }
    return {std::nullopt, n.id + " is not decided at " + at};
}

} // namespace qor::board
