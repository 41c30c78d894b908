/*
 * Builds the fixed list of measuring points for each diagnostic step and decides whether a reading
 * there is what a working board would show. build makes a step's points from the board's nodes,
 * step_points keeps all sixteen lists from its first call on, and find_point looks up an id in
 * them. refuse turns away a reading that makes no sense at a point, and judge then sorts an
 * accepted one by the point's band. The other public functions put bands, readings and verdicts
 * into Russian text. The lists are static and constant, so pointers into them outlast any session.
 */
#include "diagnosis/points.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace qor::diagnosis {
namespace {

using board::Node;
using board::Stage;

// Indexed by the numeric value of a node's axis, like kAxisNames below, so the order has to follow
// that enum.
const char* const kLatchNames[3] = {"ТМ5 №1 (ось Х)", "ТМ5 №2 (ось У)", "ТМ5 №3 (ось Z)"};
const char* const kAxisNames[3] = {"ось Х", "ось У", "ось Z"};

// Picks the wording by the node's stage. The axis is turned into an index up front but used only
// for latches and transistors, so it does not matter for the connector or the spindle. A stage the
// switch does not list falls back to the bare id.
std::string name_of(const Node& n) {
    const int k = static_cast<int>(n.axis);
    const std::string pin = std::to_string(n.pin), bit = std::to_string(n.bit);
    switch (n.stage) {
    case Stage::Connector:
        return "LPT, контакт " + pin + " (bit " + bit + ")";
    case Stage::LatchInput:
        return std::string(kLatchNames[k]) + ", ножка " + pin + " (вход bit " + bit + ")";
    case Stage::LatchEnable:
        return std::string(kLatchNames[k]) + ", ножка " + pin + " (запись, bit " + bit + ")";
    case Stage::LatchOutput:
        return std::string(kLatchNames[k]) + ", ножка " + pin + " (выход bit " + bit + ")";
    case Stage::Driver:
        return "VT" + std::to_string(n.transistor) + " (" + kAxisNames[k] +
               "): земля — «черный» (эмиттер — коллектор)";
    case Stage::SpindleBase:
        return "КТ972: резистор базы";
    case Stage::SpindleSwitch:
        return "КТ972: эмиттер — коллектор";
    case Stage::Motor: {
        const std::string a(1, board::axis_letter(n.axis));
        return n.turn == Direction::Forward ? "мотор " + a + " вращается вперед (" + a + " >>)"
                                            : "мотор " + a + " вращается назад (<< " + a + ")";
    }
    }
    return n.id;
}

// The node is dereferenced at once, so each id that build puts together must be one board::node
// can resolve.
void add(std::vector<Point>& out, int step, const std::string& id, Band band) {
    const Node* n = board::node(id);
    out.push_back({step, n, band, name_of(*n)});
}

// k counts from 0 but the ids count from 1: latch(0, 3) gives "TM5.1:3".
std::string latch(int k, int pin) {
    return "TM5." + std::to_string(k + 1) + ":" + std::to_string(pin);
}

// Each condition adds its own group, so a step can collect several: step 1 gets the connector pin
// of bit 0 and then the matching input of each latch. The order of the calls is the order of the
// points in the list. Step 0 meets no condition and stays empty.
std::vector<Point> build(int step) {
    std::vector<Point> out;
    if (step >= 1 && step <= 8)
        add(out, step, "LPT:" + std::to_string(pin_of_bit(step - 1)), Band::High);
    if (step >= 1 && step <= 4)
        for (int k = 0; k < kAxes; ++k)
            add(out, step, latch(k, board::kLatchInputs[step - 1]), Band::High);
    // Each of these steps looks at one latch: step 5 takes pins 3 and 12 of the first, step 7
    // those of the third.
    if (step >= 5 && step <= 7)
        for (int pin : {3, 12})
            add(out, step, latch(step - 5, pin), Band::High);
    // The two steps are opposites: a high base goes with an open transistor (8), a low base with a
    // closed one (9).
    if (step == 8 || step == 9) {
        add(out, step, "KT972:B", step == 8 ? Band::High : Band::Low);
        add(out, step, "KT972:EC", step == 8 ? Band::Open : Band::Closed);
    }
    // Steps 10 to 13 raise one output bit each, so the same bit selects both the latch pin and the
    // transistor on every axis.
    if (step >= 10 && step <= 13) {
        const int bit = step - 10;
        for (int k = 0; k < kAxes; ++k)
            add(out, step, latch(k, board::kLatchOutputs[bit]), Band::OutputHigh);
        for (int k = 0; k < kAxes; ++k)
            add(out, step, "VT" + std::to_string(board::transistor_number(Axis(k), bit)) + ":EC",
                Band::Open);
    }
    if (step == 14) {
        for (int k = 0; k < kAxes; ++k)
            for (int pin : board::kLatchOutputs)
                add(out, step, latch(k, pin), Band::OutputLow);
        for (int n = 1; n <= 12; ++n)
            add(out, step, "VT" + std::to_string(n) + ":EC", Band::Closed);
    }
    if (step == 15)
        for (const char* id : {"M:X+", "M:X-", "M:Y+", "M:Y-", "M:Z+", "M:Z-"})
            add(out, step, id, Band::Turns);
    return out;
}

// Readings this far below zero are not a low line but the probes the wrong way round.
constexpr double kReversed = -0.5;

} // namespace

// All the lists are built together on the first call, and later calls only return references to
// them. A step outside 0 to 15 gets a shared empty list, so callers can loop over the result
// without checking.
const std::vector<Point>& step_points(int step) {
    static const std::array<std::vector<Point>, 16> all = [] {
        std::array<std::vector<Point>, 16> a;
        for (int s = 0; s < 16; ++s)
            a[static_cast<std::size_t>(s)] = build(s);
        return a;
    }();
    static const std::vector<Point> none;
    return step >= 0 && step < 16 ? all[static_cast<std::size_t>(step)] : none;
}

const Point* find_point(int step, std::string_view id) {
    for (const Point& p : step_points(step))
        if (p.id() == id)
            return &p;
    return nullptr;
}

// Yes/no answers are settled before any voltage: "ok" is Expected and "bad" is Wrong in every
// band, and a number given for a Turns point is Wrong. The supply matters only for Open and
// Closed. NaN fails every comparison and ends as Wrong.
Verdict judge(const Point& point, const Value& value, double supply) {
    if (value.kind == Value::Kind::Ok)
        return Verdict::Expected;
    if (value.kind == Value::Kind::Bad || point.band == Band::Turns)
        return Verdict::Wrong;
    const double v = value.volts;
    if (v < kReversed)
        return Verdict::Wrong;
    // Each band: as expected inside [good_low, good_high), undefined out to [grey_low, grey_high).
    struct Range {
        // The grey range includes the good one, so good has to be tested first.
        double good_low, good_high, grey_low, grey_high;
    };
    Range r{};
    switch (point.band) {
    case Band::High:
        // More than a TTL level on a logic line is a short to a supply, not a 1.
        r = {2.4, 5.5, 0.8, 5.5};
        break;
    case Band::Low:
        r = {kReversed, 0.8, kReversed, 2.4};
        break;
    case Band::OutputHigh:
        r = {2.4, 5.5, 0.5, 5.5};
        break;
    case Band::OutputLow:
        r = {kReversed, 0.5, kReversed, 2.4};
        break;
    case Band::Open:
        // At 12 V, 0.3 V is Expected, 5 V is Undefined and 9.6 V is Wrong, since that is where
        // Closed begins.
        r = {kReversed, 1.0, kReversed, 0.8 * supply};
        break;
    case Band::Closed:
        // The mirror of Open: at 12 V, 9.6 V is Expected, 5 V is Undefined and 0.9 V is Wrong.
        r = {0.8 * supply, kVoltsLimit, 1.0, kVoltsLimit};
        break;
    // Never reached, as Turns has returned above; the case keeps the switch complete.
    case Band::Turns:
        break;
    }
    // The upper ends of High and the outputs are inclusive: 5.5 V is still a 1.
    const bool inclusive_top =
        point.band == Band::High || point.band == Band::OutputHigh || point.band == Band::Low;
    // Edges such as 0.8 x 12 V are meant exactly, whatever the rounding of the product.
    constexpr double e = 1e-9;
    // Whether the top counts decides the edge readings: 0.8 V on a Low point is Expected, but 0.5
    // V on an OutputLow point is not and drops to Undefined.
    const bool good =
        v >= r.good_low - e && (inclusive_top ? v <= r.good_high + e : v < r.good_high - e);
    if (good)
        return Verdict::Expected;
    if (v >= r.grey_low - e && v < r.grey_high - e)
        return Verdict::Undefined;
    return Verdict::Wrong;
}

// The step is checked before the point so that the message names the real cause. "ok" and "bad"
// pass at every existing point, voltage points included, because judge accepts them there.
std::optional<std::string> refuse(int step, std::string_view id, const Value& value) {
    if (step < 0 || step > 15)
        return "there is no step " + std::to_string(step) + " (steps are 0 to 15)";
    const Point* p = find_point(step, id);
    if (!p)
        return "step " + std::to_string(step) + " has no point \"" + std::string(id) + "\"";
    if (value.kind != Value::Kind::Volts)
        return std::nullopt;
    if (p->band == Band::Turns)
        return std::string(id) + " is a yes/no check: \"ok\" or \"bad\", not volts";
    if (!std::isfinite(value.volts) || std::fabs(value.volts) > kVoltsLimit)
        return "a reading of " + volts(value.volts, 2) + " V is outside ±100 V";
    return std::nullopt;
}

// The buffer bounds the length: refuse passes in values of any size, and snprintf cuts a huge one
// to 63 characters.
std::string volts(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s(buf);
    for (char& c : s)
        if (c == '.')
            c = ',';
    return s;
}

// The limits are written out again here, apart from the ranges in judge, so a changed threshold
// needs both edited. Only Closed is computed, because it follows the supply.
std::string expected_text(const Point& point, double supply) {
    switch (point.band) {
    case Band::High:
        return "≥ 2,4 В";
    case Band::Low:
        return "≤ 0,8 В";
    case Band::OutputHigh:
        return "2,4…5,5 В";
    case Band::OutputLow:
        return "< 0,5 В";
    case Band::Open:
        return "< 1 В";
    case Band::Closed:
        return "≥ " + volts(0.8 * supply) + " В (0,8 × " + volts(supply) + " В)";
    case Band::Turns:
        return "вращается";
    }
    return {};
}

std::string value_text(const Value& value) {
    switch (value.kind) {
    case Value::Kind::Ok:
        return "как ожидалось";
    case Value::Kind::Bad:
        return "не так";
    case Value::Kind::Volts:
        break;
    }
    return volts(value.volts, 2) + " В";
}

std::string hint(const Point& point) {
    switch (point.band) {
    case Band::High:
        return "около +5 В; порт на 3,3 В дает 3,1–3,3 В, и ТМ5 читают это как 1; "
               "0,8–2,4 В — плохой контакт или перегруженная линия";
    case Band::Low:
        return "около 0 В; выше 0,8 В ТМ5 уже могут прочесть 1";
    case Band::OutputHigh:
        return "логическая 1 на выходе ТМ5 (в тексте шага 3…5 В)";
    case Band::OutputLow:
        return "логический 0 на выходе ТМ5";
    case Band::Open:
        return "транзистор открыт: почти 0 В";
    case Band::Closed:
        return "транзистор закрыт: почти напряжение питания";
    case Band::Turns:
        return "ротор поворачивается в обе стороны; если мотор только гудит, "
               "попробуйте --jog-tick 5";
    }
    return {};
}

std::string verdict_text(Verdict verdict) {
    switch (verdict) {
    case Verdict::NotMeasured:
        return "не измерено";
    case Verdict::Expected:
        return "как ожидалось";
    case Verdict::Undefined:
        return "не определено";
    case Verdict::Wrong:
        return "не так";
    }
    return {};
}

} // namespace qor::diagnosis
