/*
 * Settles which points are measured at each step, in which voltage band each should read, and how
 * a reading is judged and put into words. The asks come from build() and are kept by step_asks();
 * fit(), works_with() and expected_short() take their limits from band_edges(), so the verdict and
 * the printed range agree. For a board in some state, band_now() derives the band from the
 * simulated lines and latches, and decided() joins the two: the step's own asks first, then the
 * board replayed up to that step by board_at(). Open and Closed speak of a transistor: Open
 * conducts and reads near 0 V, Closed reads near the supply.
 */
#include "board/points.h"

#include "board/simulator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace qor::board {
namespace {

// k counts axes from 0, the ids count chips from 1: latch(0, 3) gives "TM5.1:3".
std::string latch(int k, int pin) {
    return "TM5." + std::to_string(k + 1) + ":" + std::to_string(pin);
}

std::vector<Ask> build(int step) {
    std::vector<Ask> out;
    auto add = [&out](const std::string& id, Band band) { out.push_back({node(id), band}); };
    if (step == 0) {
        add("+5V", Band::Logic5V);
        add("+12V", Band::Supply);
        add("GND", Band::Continuity);
    }
    // Steps 1 to 8 raise one data bit each, so step 1 asks for bit 0 and step 8 for bit 7.
    if (step >= 1 && step <= 8)
        add("LPT:" + std::to_string(pin_of_bit(step - 1)), Band::High);
    if (step >= 1 && step <= 4)
        for (int k = 0; k < kAxes; ++k)
            add(latch(k, kLatchInputs[step - 1]), Band::High);
    // Bits 4 to 6 are the latch enables, one per axis, and each reaches two pins of its chip; step
    // 5 asks for both on the first latch.
    if (step >= 5 && step <= 7)
        for (int pin : {3, 12})
            add(latch(step - 5, pin), Band::High);
    // The switch reads the opposite way to its base: a high base makes it conduct and pulls EC
    // down.
    if (step == 8 || step == 9) {
        add("KT972:B", step == 8 ? Band::High : Band::Low);
        add("KT972:EC", step == 8 ? Band::Open : Band::Closed);
    }
    // One coil bit per step on all the axes at once: step 12 asks for bit 2 of each latch and the
    // transistor behind it.
    if (step >= 10 && step <= 13) {
        const int bit = step - 10;
        for (int k = 0; k < kAxes; ++k)
            add(latch(k, kLatchOutputs[bit]), Band::OutputHigh);
        for (int k = 0; k < kAxes; ++k)
            add("VT" + std::to_string(transistor_number(Axis(k), bit)) + ":EC", Band::Open);
    }
    if (step == 14) {
        for (int k = 0; k < kAxes; ++k)
            for (int pin : kLatchOutputs)
                add(latch(k, pin), Band::OutputLow);
        for (int n = 1; n <= 12; ++n)
            add("VT" + std::to_string(n) + ":EC", Band::Closed);
    }
    if (step == kJogStep)
        for (const char* id : {"M:X+", "M:X-", "M:Y+", "M:Y-", "M:Z+", "M:Z-"})
            add(id, Band::Turns);
    return out;
}

// Up to two decimals, trailing zeros dropped: "2,4", "1", "4,75".
std::string number(double v) {
    std::string s = volts(v, 2);
    // The two decimals guarantee a comma, which stops this loop before the whole part: "10,00"
    // shrinks to "10," and then to "10", never to "1".
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == ',')
        s.pop_back();
    return s;
}

// A latch takes its inputs only while its enable is high, so this tells whether the step itself
// sets the axis's outputs or leaves them as they were.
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

bool yes_no(Band band) {
    return band == Band::Turns || band == Band::Continuity;
}

// The fields are the good range's low and high, whether high itself is good, then the outer limits
// of the grey zones below and above. An outer limit equal to the good edge means no grey on that
// side. Bands with no voltage give nullopt.
std::optional<BandEdges> band_edges(Band band, double supply) {
    switch (band) {
    case Band::High:
        // More than a TTL level on a logic line is a short to a supply, not a 1.
        return BandEdges{2.4, 5.5, true, 0.8, 5.5};
    // Low and High share the grey between 0,8 and 2,4 V, so a reading there fails neither
    // outright.
    case Band::Low:
        return BandEdges{kReversed, 0.8, true, kReversed, 2.4};
    case Band::OutputHigh:
        return BandEdges{2.4, 5.5, true, 0.5, 5.5};
    case Band::OutputLow:
        return BandEdges{kReversed, 0.5, false, kReversed, 2.4};
    // With a 12 V supply Open is good below 1 V and Closed from 9,6 V; what lies between is grey
    // for both.
    case Band::Open:
        return BandEdges{kReversed, 1.0, false, kReversed, 0.8 * supply};
    case Band::Closed:
        return BandEdges{0.8 * supply, kVoltsLimit, false, 1.0, kVoltsLimit};
    case Band::Logic5V:
        return BandEdges{4.75, 5.25, true, 4.75, 5.25};
    case Band::Supply:
        return BandEdges{0.95 * supply, 1.05 * supply, true, 0.95 * supply, 1.05 * supply};
    case Band::Continuity:
    case Band::Turns:
        break;
    }
    return std::nullopt;
}

Fit fit(Band band, double v, double supply) {
    const std::optional<BandEdges> r = band_edges(band, supply);
    // NaN, which the simulator gives for yes/no points, ends here as Out.
    if (!r || !std::isfinite(v))
        return Fit::Out;
    // Edges such as 0.8 x 12 V are meant exactly, whatever the rounding of the product.
    constexpr double e = 1e-9;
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

// One percent of the reading plus 0,05 V: 0,17 V at 12 V.
double meter_tolerance(double v) {
    return 0.01 * std::fabs(v) + 0.05;
}

// Gives the reading the benefit of the meter's error: 0,85 V is over Low's 0,8, but less its
// tolerance of 0,0585 it is 0,7915 and passes.
bool within(Band band, double v, double supply) {
    const double t = meter_tolerance(v);
    return fit(band, v, supply) == Fit::Good || fit(band, v - t, supply) == Fit::Good ||
           fit(band, v + t, supply) == Fit::Good;
}

// The range in which the board still works, with a lower floor than the band asked for at step 0;
// points other than supplies have none.
std::optional<Span> works_with(const Node& n, double supply) {
    if (n.stage != Stage::Supply)
        return std::nullopt;
    if (n.id == "+5V")
        return Span{sim::kLatchSupply, band_edges(Band::Logic5V)->high};
    // A closed driver reads the supply less its pull-up's drop; the motors turn from 0,6.
    const double low = std::max(0.8 * supply + sim::kPullUpDrop, sim::kMotorSupply * supply);
    return Span{low, band_edges(Band::Supply, supply)->high};
}

std::string expected_short(Band band, double supply) {
    switch (band) {
    case Band::Turns:
        return "вращается";
    case Band::Continuity:
        return "< 2 Ом";
    default:
        break;
    }
    // The dereference holds only because Turns and Continuity, the bands without edges, have
    // returned above.
    const BandEdges r = *band_edges(band, supply);
    // kReversed and kVoltsLimit stand for "no limit" and are not printed: High gives "2,4…5,5 В",
    // Low "≤ 0,8 В", Open "< 1 В".
    const bool floor = r.low > kReversed, ceiling = r.high < kVoltsLimit;
    if (floor && ceiling)
        return number(r.low) + "…" + number(r.high) + " В";
    if (floor)
        return "≥ " + number(r.low) + " В";
    return (r.high_included ? "≤ " : "< ") + number(r.high) + " В";
}

std::string expected_text(Band band, double supply) {
    switch (band) {
    case Band::Closed:
        return expected_short(band, supply) + " (0,8 × " + volts(supply) + " В)";
    case Band::Supply:
        return expected_short(band, supply) + " (" + volts(supply) + " В ± 5 %)";
    case Band::Continuity:
        return "звонится (< 2 Ом)";
    default:
        return expected_short(band, supply);
    }
}

std::string expecting(std::string_view expected) {
    return "ожидается: " + std::string(expected);
}

// Built once on first use, so the returned reference stays valid; a number that is no step gets
// the empty list.
const std::vector<Ask>& step_asks(int step) {
    static const std::array<std::vector<Ask>, kSteps> all = [] {
        std::array<std::vector<Ask>, kSteps> a;
        for (int s = kFirstStep; s <= kLastStep; ++s)
            a[static_cast<std::size_t>(s - kFirstStep)] = build(s);
        return a;
    }();
    static const std::vector<Ask> none;
    return is_step(step) ? all[static_cast<std::size_t>(step - kFirstStep)] : none;
}

// Reads reference(), not simulator(), so the band is what the point should show. Motors, supplies
// and ground have no band that follows from the bytes.
std::optional<Band> band_now(const BoardLogic& board, const Node& n) {
    const Simulator& b = board.reference();
    const int lines = b.lines();
    const auto line = [](bool high) { return high ? Band::High : Band::Low; };
    switch (n.stage) {
    case Stage::Connector:
    case Stage::LatchInput:
    case Stage::LatchEnable:
    case Stage::SpindleBase:
        return line(lines >> n.bit & 1);
    case Stage::LatchOutput:
        return b.latch(n.axis) >> n.bit & 1 ? Band::OutputHigh : Band::OutputLow;
    case Stage::Driver:
        return b.driver_open(n.axis, n.bit) ? Band::Open : Band::Closed;
    case Stage::SpindleSwitch:
        return b.spindle() ? Band::Open : Band::Closed;
    case Stage::Motor:
    case Stage::Supply:
    case Stage::Ground:
        break;
    }
    return std::nullopt;
}

std::string reading_now(const BoardLogic& board, const Node& n) {
    const std::optional<Band> band = band_now(board, n);
    if (!band)
        return {};
    const double supply = board.simulator().supply();
    const std::string expected = expected_short(*band, supply);
    if (!board.faulty())
        return expected;
    const double v = board.simulator().volts(n.id);
    // A good reading shows the expected range, and the measured volts appear only when they fall
    // outside it.
    return fit(*band, v, supply) == Fit::Good ? expected : volts(v, 2) + " В";
}

// Goes by the volts on simulator(), so a fault changes the answer, unlike band_now().
bool reads_open(const BoardLogic& board, const Node& n) {
    const Simulator& s = board.simulator();
    return fit(Band::Open, s.volts(n.id), s.supply()) == Fit::Good;
}

// Replays from the first step, since the latches hold what earlier bytes left; feeding only the
// last step's bytes would lose that.
BoardLogic board_at(int step) {
    BoardLogic b;
    for (int s = kFirstStep; s <= step && s <= kLastStep; ++s)
        for (std::uint8_t byte : step_writes(s))
            b.feed(byte);
    return b;
}

// Gives either a band or the reason there is none.
Decided decided(int step, const Node& n) {
    const std::string at = "step " + std::to_string(step);
    if (!is_step(step))
        return {std::nullopt, "there is no step " + std::to_string(step) + " (steps are " +
                                  std::to_string(kFirstStep) + " to " + std::to_string(kLastStep) +
                                  ")"};
    // Asks go first because they also cover supplies, ground and motors, for which band_now() has
    // no answer. The match is by address, so n must be the node from the board's own table, not a
    // copy.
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
    // Without an enable in this step the output is left over from earlier, so it is refused with a
    // pointer to the steps that do set it.
    case Stage::LatchOutput:
    case Stage::Driver:
        if (writes_open(step, n.axis))
            return {band_now(board_at(step), n), {}};
        return {std::nullopt,
                n.id + " at " + at +
                    " holds what an earlier step wrote: measure it at steps 10 to 14"};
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
