/*
 * Turns the points a step asks to measure into what its picture shows: coloured probe marks and a
 * two-line caption in Russian. step_marks and step_caption both start from step_asks; the first
 * sends each point through probes, the second sorts the points by stage with of_stage and picks
 * its wording by which stages are present. Both rely on colour_of, so a caption says "(синим)"
 * where the mark is blue. The position functions only convert coordinates from geometry to QPoint,
 * so a part is moved there and not here.
 */
#include "board/board_model.h"

#include "board/bands.h"
#include "board/data_byte.h"
#include "board/simulator.h"
#include "board/steps.h"

#include <algorithm>
#include <string>

namespace qor::board {
namespace {

// The colour a point is marked in: blue where the step's text tells it from the red points
// beside it (a latch output after the first coil's, the КТ972 closed).
const QColor& colour_of(const Ask& a) {
    const Node& n = *a.point;
    if (n.stage == Stage::LatchOutput && a.band == Band::OutputHigh && n.bit > 0)
        return kBlue;
    if (n.stage == Stage::SpindleSwitch && a.band == Band::Closed)
        return kBlue;
    return kRed;
}

// Where the probes go for a point, marked once each.
void probes(std::vector<Mark>& marks, const Ask& a) {
    const Node& n = *a.point;
    const QColor& c = colour_of(a);
    // Drops a mark only when both place and colour match, so a point asked for in two colours
    // keeps both marks. Connector points are red, which is why the ground pin they share is marked
    // once however many lines a step measures.
    auto add = [&marks](QPoint at, const QColor& colour) {
        for (const Mark& m : marks)
            if (m.at == at && m.colour == colour)
                return;
        marks.push_back({at, colour});
    };
    switch (n.stage) {
    case Stage::Connector:
        add(lpt_pin(n.pin), c);
        add(lpt_pin(kGroundPin), c);
        break;
    case Stage::LatchInput:
    case Stage::LatchEnable:
    case Stage::LatchOutput:
        add(latch_pin(n.axis, n.pin), c);
        break;
    case Stage::Driver:
        // Ground at the emitter, the other probe on the lead the collector drives.
        add(driver_emitter(n.axis, n.bit), c);
        add(black_lead(n.axis, n.bit), kBlack);
        break;
    case Stage::SpindleBase:
        // A 1 is read where the port's line reaches the base resistor, a 0 on the base.
        add(a.band == Band::High ? spindle_resistor_in() : spindle_base(), c);
        break;
    case Stage::SpindleSwitch:
        add(spindle_collector(), c);
        add(spindle_emitter(), c);
        break;
    case Stage::Motor:
        add(motor_plug(n.axis), c);
        break;
    case Stage::Supply:
    case Stage::Ground:
        // Measured at the terminals at the overview, which marks no point.
        break;
    }
}

// How a caption says a band: roughly, as a technician reads it off the meter.
std::string said(Band band) {
    switch (band) {
    case Band::High:
        return "≈ +5 В";
    case Band::Low:
        return "= 0 В";
    case Band::OutputHigh:
        return "= 3…5 В";
    // Prints the default supply, so a caption does not follow a board simulated on another
    // voltage.
    case Band::Closed:
        return "= " + number(kDefaultSupply) + " В";
    default:
        return expected_short(band);
    }
}

std::string blue(const Ask& a) {
    // Compares addresses, not colour values. This works because colour_of returns a reference to
    // the shared kRed or kBlue; were it to return a copy, the test would fail for every point and
    // the word would vanish from the captions.
    return &colour_of(a) == &kBlue ? " (синим)" : "";
}

// Keeps the order of step_asks, so front() in step_caption is the step's first point of that
// stage. The result holds addresses of that list's elements, so the list has to outlive the call.
std::vector<const Ask*> of_stage(int step, Stage stage) {
    std::vector<const Ask*> out;
    for (const Ask& a : step_asks(step))
        if (a.point->stage == stage)
            out.push_back(&a);
    return out;
}

std::string pins(const std::vector<const Ask*>& asks, Axis axis, const char* last_sep) {
    std::vector<int> list;
    for (const Ask* a : asks)
        if (a->point->axis == axis)
            list.push_back(a->point->pin);
    std::string out;
    // The first number gets no separator, the last gets last_sep and those between get a comma: 3,
    // 6, 8 with " и " gives "3, 6 и 8". A single number stands alone because i == 0 is tested
    // first.
    for (std::size_t i = 0; i < list.size(); ++i)
        out += (i == 0 ? "" : i + 1 == list.size() ? last_sep : ", ") + std::to_string(list[i]);
    return out;
}

// The coil bits the latches hold after a step's bytes, highest first: "0100".
std::string held(int step) {
    // Reads the X latch only and lets it speak for all three, so the caption is right only for
    // steps that leave the same coil bits in each latch. A held value of 4 is read from bit 3 down
    // to bit 0 and gives "0100".
    const int latch = board_at(step).reference().latch(Axis::X);
    std::string out;
    for (int bit = 3; bit >= 0; --bit)
        out += latch >> bit & 1 ? '1' : '0';
    return out;
}

QStringList pair(const std::string& a, const std::string& b) {
    return QStringList{QString::fromStdString(a), QString::fromStdString(b)};
}

} // namespace

QPoint lpt_pin(int pin) {
    return at(geometry::lpt_pin(pin));
}
QPoint latch_pin(Axis axis, int pin) {
    return at(geometry::latch_pin(axis, pin));
}
QPoint driver_centre(Axis axis, int t) {
    return at(geometry::driver_centre(axis, t));
}
QPoint driver_base(Axis axis, int t) {
    return at(geometry::driver_base(axis, t));
}
QPoint driver_collector(Axis axis, int t) {
    return at(geometry::driver_collector(axis, t));
}
QPoint driver_emitter(Axis axis, int t) {
    return at(geometry::driver_emitter(axis, t));
}
QPoint black_lead(Axis axis, int t) {
    return at(geometry::black_lead(axis, t));
}
QPoint motor_common(Axis axis) {
    return at(geometry::motor_common(axis));
}
QPoint spindle_resistor_in() {
    return at(geometry::spindle_resistor_in());
}
QPoint spindle_resistor_out() {
    return at(geometry::spindle_resistor_out());
}
QPoint spindle_centre() {
    return at(geometry::spindle_centre());
}
QPoint spindle_base() {
    return at(geometry::spindle_base());
}
QPoint spindle_collector() {
    return at(geometry::spindle_collector());
}
QPoint spindle_emitter() {
    return at(geometry::spindle_emitter());
}
QPoint spindle_output() {
    return at(geometry::spindle_output());
}
QPoint supply_12v() {
    return at(geometry::supply_12v());
}
QPoint supply_ground() {
    return at(geometry::supply_ground());
}
QPoint motor_centre(Axis axis) {
    return at(geometry::motor_centre(axis));
}
QPoint motor_plug(Axis axis) {
    return at(geometry::motor_plug(axis));
}

QString latch_name(Axis axis) {
    // Indexed by axis_index, so the order has to stay X, Y, Z as in the enum.
    static const char* const names[kAxes] = {"ТМ5 №1 (ось Х)", "ТМ5 №2 (ось У)", "ТМ5 №3 (ось Z)"};
    return QString::fromUtf8(names[axis_index(axis)]);
}

std::vector<Mark> step_marks(int step) {
    std::vector<Mark> marks;
    for (const Ask& a : step_asks(step))
        probes(marks, a);
    return marks;
}

QStringList step_caption(int step) {
    // The cases below run from the most specific to the least, and their order matters: a step
    // with connector points is tried first, and one that matches none of the inner cases falls
    // through to the later tests.
    const auto lpt = of_stage(step, Stage::Connector), inputs = of_stage(step, Stage::LatchInput),
               enables = of_stage(step, Stage::LatchEnable),
               outputs = of_stage(step, Stage::LatchOutput),
               drivers = of_stage(step, Stage::Driver), base = of_stage(step, Stage::SpindleBase),
               spindle = of_stage(step, Stage::SpindleSwitch);
    const std::string ground = std::to_string(kGroundPin);
    if (!lpt.empty()) {
        const Ask& line = *lpt.front();
        const std::string first = "bit " + std::to_string(line.point->bit) + ": LPT конт. " +
                                  std::to_string(line.point->pin) + " — земля (" + ground +
                                  "): " + said(line.band);
        if (!inputs.empty()) {
            std::string latches;
            for (const Ask* a : inputs)
                latches += (latches.empty() ? "ТМ5 №" : ", №") +
                           std::to_string(axis_index(a->point->axis) + 1);
            // The pin number and the reading come from the first latch alone, so the line holds
            // only while the step asks for the same pin and level on each latch it lists.
            return pair(first, latches + ", ножка " + std::to_string(inputs.front()->point->pin) +
                                   ": " + said(inputs.front()->band));
        }
        if (!enables.empty()) {
            const Axis axis = enables.front()->point->axis;
            return pair(first, latch_title(axis) + ", ножки " + pins(enables, axis, " и ") + ": " +
                                   said(enables.front()->band));
        }
        if (!base.empty() && !spindle.empty())
            return pair(first, "резистор базы " + said(base.front()->band) +
                                   "; КТ972: эмиттер — коллектор " + said(spindle.front()->band));
    }
    // Normally reached when the step has no connector point: the spindle is then checked on its
    // own and the first line names the transistor closed.
    if (!base.empty() && !spindle.empty())
        return pair("КТ972 закрыт: база " + said(base.front()->band),
                    "эмиттер — коллектор" + blue(*spindle.front()) + " " +
                        said(spindle.front()->band));
    if (!outputs.empty() && !drivers.empty()) {
        const Ask& out = *outputs.front();
        const Ask& vt = *drivers.front();
        // Twelve driver points, four on each of three axes, mean that every transistor is to be
        // measured, so the caption calls them all closed. Pins are listed for X only, as one row
        // stands for the three.
        if (drivers.size() == 4 * kAxes)
            return pair("ТМ5 хранят " + held(step) + ": ножки " + pins(outputs, Axis::X, ", ") +
                            " " + said(out.band),
                        "все транзисторы закрыты: земля — «черный» " + said(vt.band));
        // With fewer driver points the caption describes one energised coil from the first output
        // and the first driver. Transistors are counted from 1 here, so bit 2 is written as 3.
        return pair("ТМ5 хранят " + held(step) + ": ножка " + std::to_string(out.point->pin) +
                        blue(out) + " " + said(out.band),
                    "транзисторы " + std::to_string(vt.point->bit + 1) + ": земля — «черный» " +
                        said(vt.band));
    }
    if (!of_stage(step, Stage::Supply).empty())
        return pair("Контроллер QOR-cnc: обзор платы",
                    "на каждом шаге красным отмечено, где измерять");
    if (!of_stage(step, Stage::Motor).empty())
        return pair("Подключите моторы X, Y, Z к разъемам", "кнопки должны вращать роторы");
    // A step whose points fit no case gets an empty list, not two empty lines.
    return {};
}

} // namespace qor::board
