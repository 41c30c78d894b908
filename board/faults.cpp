/*
 * Builds the catalogue of faults the simulated board can have and converts each between a Fault
 * and its text, "part@mode". part() and mode() are the one source of those names: parse_fault
 * finds a fault by comparing the typed text with what they return for the catalogue's entries, so
 * there is no second table to keep in step. For faults that carry a voltage, parse_fault also
 * takes a number within value_range. what() words the fault for the user, and fault_list joins
 * both forms. The order of the catalogue matters, since a part typed without a mode means its
 * first entry.
 */
#include "board/faults.h"

#include "board/bands.h"
#include "board/latch_pins.h"
#include "board/nets.h"

#include <cmath>
#include <cstdlib>

namespace qor::board {
namespace {

std::string num(int n) {
    return std::to_string(n);
}

// Has the same parameters as the latch_name in board_model.h, which returns a QString. Including
// that header here would make the calls below ambiguous.
std::string latch_name(Axis axis) {
    return "ТМ5 №" + num(axis_index(axis) + 1);
}

std::string transistor_part(const Fault& f) {
    return transistor_id(transistor_number(f.axis, f.bit));
}

std::string axis_text(Axis axis) {
    return std::string(1, axis_letter(axis));
}

} // namespace

// Both ends are allowed values. The default branch answers for kinds without a voltage too, so
// check valued() before relying on the result.
ValueRange value_range(FaultKind kind) {
    switch (kind) {
    case FaultKind::Supply5:
        return {0, 10};
    case FaultKind::Supply12:
        return {0, kVoltsLimit};
    case FaultKind::Bridge:
        // A port's low side sinks several times what its high side sources.
        return {kBridgeLow, kBridgeHigh};
    default:
        // A weak joint reads between the bands of a logic line.
        return {kLogicLow, kLogicHigh};
    }
}

namespace {

// Within a part the first entry added is its default: "port" alone means a dead port, and a
// transistor alone means one that does not open. Adding a new kind ahead of an old one of the same
// part changes what the short form selects.
std::vector<Fault> build() {
    std::vector<Fault> out;
    auto add = [&out](Fault f) { out.push_back(f); };
    add({FaultKind::PortDead});
    for (int bit = 0; bit < 8; ++bit)
        add({.kind = FaultKind::PortBitDead, .bit = bit, .pin = pin_of_bit(bit)});
    add({FaultKind::Port33});
    for (int bit = 0; bit < 8; ++bit)
        add({.kind = FaultKind::CableOpen, .bit = bit, .pin = pin_of_bit(bit)});
    for (int bit = 0; bit < 8; ++bit) {
        add({.kind = FaultKind::JointOpen, .bit = bit, .pin = pin_of_bit(bit)});
        // The 1.9 is the catalogue's sample value; parse_fault copies the entry and puts the typed
        // volts in its place.
        add({.kind = FaultKind::JointWeak, .bit = bit, .pin = pin_of_bit(bit), .volts = 1.9});
    }
    // A track to every latch pin the port's lines reach, in the board's order.
    for (Axis axis : kAllAxes)
        for (const Node& n : nodes())
            if (n.axis == axis && (n.stage == Stage::LatchInput || n.stage == Stage::LatchEnable)) {
                // The bit is left unset because part() and what() name a track by axis and latch
                // pin alone.
                add({.kind = FaultKind::TrackOpen, .axis = axis, .pin = n.pin});
                add({.kind = FaultKind::TrackWeak, .axis = axis, .pin = n.pin, .volts = 1.9});
            }
    for (Axis axis : kAllAxes) {
        add({.kind = FaultKind::LatchDead, .axis = axis});
        // Each latch gets eight stuck entries, four outputs at two levels, which share one part
        // with the dead latch above and are told apart by mode().
        for (int bit = 0; bit < 4; ++bit)
            for (int level : {1, 0})
                add({.kind = FaultKind::OutputStuck,
                     .axis = axis,
                     .bit = bit,
                     .pin = kLatchOutputs[bit],
                     .level = level});
    }
    for (Axis axis : kAllAxes)
        for (int bit = 0; bit < 4; ++bit) {
            add({.kind = FaultKind::BaseResistorOpen, .axis = axis, .bit = bit});
            add({.kind = FaultKind::DriverOpen, .axis = axis, .bit = bit});
            add({.kind = FaultKind::DriverShort, .axis = axis, .bit = bit});
        }
    add({FaultKind::SpindleResistorOpen});
    add({FaultKind::SpindleOpen});
    add({FaultKind::SpindleShort});
    // Zero volts comes before the low voltage, so naming the supply alone means that it is
    // missing.
    add({.kind = FaultKind::Supply5, .volts = 0});
    add({.kind = FaultKind::Supply5, .volts = 3.2});
    add({.kind = FaultKind::Supply12, .volts = 0});
    add({.kind = FaultKind::Supply12, .volts = 9});
    add({FaultKind::GroundMissing});
    // A solder bridge joins neighbours: the data lines run side by side from pin 2 to pin 9
    // and along the bus; one to a farther line would cross, and join, the lines between.
    for (int a = 0; a + 1 < 8; ++a)
        add({.kind = FaultKind::Bridge, .bit = a, .other = a + 1, .volts = kBridgeVolts});
    for (Axis axis : kAllAxes)
        add({.kind = FaultKind::CoilOpen, .axis = axis});
    for (Axis axis : kAllAxes)
        add({.kind = FaultKind::PhasesSwapped, .axis = axis});
    add({FaultKind::JogTooFast});
    return out;
}

// Strips spaces and tabs only; a text of nothing else comes back empty.
std::string trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return std::string(s);
}

// Volts as typed after the @: "9", "9.5", "9,5"; nothing else.
bool parse_volts(const std::string& s, double& out) {
    if (s.empty() || s.size() > 16)
        return false;
    std::string t = s;
    for (char& c : t) {
        // The filter leaves digits and points only, which keeps out the signs, exponents, hex,
        // "inf" and "nan" that strtod would accept.
        if (c == ',')
            c = '.';
        else if (!(c == '.' || (c >= '0' && c <= '9')))
            return false;
    }
    char* end = nullptr;
    out = std::strtod(t.c_str(), &end);
    // The whole text has to be used up: "1.2.3" passes the filter, but strtod stops at the second
    // point, and a lone "." converts nothing. Note that out is written even when the result is
    // false.
    return end == t.c_str() + t.size() && std::isfinite(out);
}

} // namespace

std::string volts_text(double v, int decimals, bool trim) {
    // With trim a whole number loses its decimals, so 12.0 is shown as 12 while 9.5 keeps them.
    // The tolerance absorbs rounding noise.
    if (trim && std::fabs(v - std::round(v)) < 1e-9)
        decimals = 0;
    return volts(v, decimals);
}

// Several kinds may share a part, as the three port faults do; mode() then has to tell them apart.
std::string Fault::part() const {
    switch (kind) {
    case FaultKind::PortDead:
    case FaultKind::PortBitDead:
    case FaultKind::Port33:
        return "port";
    case FaultKind::CableOpen:
        return "cable:D" + num(bit);
    case FaultKind::JointOpen:
    case FaultKind::JointWeak:
        // lpt_id is given the data bit, not the connector pin: pin 6 becomes bit 4.
        return lpt_id(bit_of_pin(pin));
    case FaultKind::TrackOpen:
    case FaultKind::TrackWeak:
        return "track:" + latch_id(axis, pin);
    case FaultKind::LatchDead:
    case FaultKind::OutputStuck:
        return latch_chip(axis);
    case FaultKind::BaseResistorOpen:
        return "R:" + transistor_part(*this);
    case FaultKind::DriverOpen:
    case FaultKind::DriverShort:
        return transistor_part(*this);
    case FaultKind::SpindleResistorOpen:
        return "R:KT972";
    case FaultKind::SpindleOpen:
    case FaultKind::SpindleShort:
        return "KT972";
    case FaultKind::Supply5:
        return kLogicSupplyId;
    case FaultKind::Supply12:
        return kDriverSupplyId;
    case FaultKind::GroundMissing:
        return kGroundId;
    case FaultKind::Bridge:
        return "bridge:D" + num(bit) + "-D" + num(other);
    case FaultKind::CoilOpen:
        return "motor:" + axis_text(axis);
    case FaultKind::PhasesSwapped:
        return "phases:" + axis_text(axis);
    case FaultKind::JogTooFast:
        return "jog-tick";
    }
    // The switch has no default, so a compiler that warns about unhandled enumerators points here
    // when a kind is added.
    return {};
}

// These are the kinds for which parse_fault accepts typed volts. A kind added here also needs a
// range in value_range and a mode() that prints its volts.
bool Fault::valued() const {
    return kind == FaultKind::JointWeak || kind == FaultKind::TrackWeak ||
           kind == FaultKind::Supply5 || kind == FaultKind::Supply12 || kind == FaultKind::Bridge;
}

// Has to be unique within a part, because parse_fault returns the first entry whose mode matches.
std::string Fault::mode() const {
    switch (kind) {
    case FaultKind::PortDead:
        return "dead";
    case FaultKind::PortBitDead:
        return "D" + num(bit);
    case FaultKind::Port33:
        return "3.3";
    case FaultKind::CableOpen:
    case FaultKind::JointOpen:
    case FaultKind::TrackOpen:
    case FaultKind::BaseResistorOpen:
    case FaultKind::DriverOpen:
    case FaultKind::SpindleResistorOpen:
    case FaultKind::SpindleOpen:
    case FaultKind::GroundMissing:
    case FaultKind::CoilOpen:
        return "open";
    case FaultKind::DriverShort:
    case FaultKind::SpindleShort:
        return "short";
    case FaultKind::LatchDead:
        return "dead";
    case FaultKind::OutputStuck:
        return num(pin) + "=" + num(level);
    case FaultKind::Supply5:
    case FaultKind::Supply12:
    case FaultKind::Bridge:
        // Typing 0 for a supply is read as a number, and the resulting fault then names itself
        // "missing", the same as the catalogue's entry.
        if (kind != FaultKind::Bridge && volts == 0)
            return "missing";
        // A bridge at the catalogue's volts: the plain "short" of older sessions.
        if (kind == FaultKind::Bridge && std::fabs(volts - kBridgeVolts) < 1e-9)
            return "short";
        [[fallthrough]];
    case FaultKind::JointWeak:
    case FaultKind::TrackWeak: {
        // Uses the English form whatever language the rest is shown in, because this text is an
        // identifier that gets typed back and compared.
        return number(volts, 2, Language::English);
    }
    case FaultKind::PhasesSwapped:
        return "swapped";
    case FaultKind::JogTooFast:
        return "fast";
    }
    return {};
}

std::string Fault::text() const {
    return part() + "@" + mode();
}

std::string Fault::what(double supply) const {
    // These are built for every kind, even where axis, bit or pin keep their defaults, so the
    // helpers have to accept default values. Each case uses only the ones its catalogue entry
    // fills in.
    const std::string k = latch_name(axis), vt = transistor_part(*this);
    const std::string d = "D" + num(bit), p = num(pin);
    switch (kind) {
    case FaultKind::PortDead:
        return "порт ПК ничего не выдает: на всех линиях 0 В (не тот порт, порт выключен или "
               "неисправен)";
    case FaultKind::PortBitDead:
        return "порт ПК не выдает bit " + num(bit) + ": на контакте " + p + " всегда 0 В";
    case FaultKind::Port33:
        return "порт выдает 3,3 В вместо 5 В: ТМ5 читают это как 1 — не неисправность";
    case FaultKind::CableOpen:
        return "обрыв провода линии " + d + " в кабеле (контакт " + p + " на обоих концах)";
    case FaultKind::JointOpen:
        return "непропай контакта " + p + " разъема LPT: на контакте сигнал есть, а дорожка " + d +
               " висит";
    case FaultKind::JointWeak:
        return "плохая пайка контакта " + p + " разъема LPT: на дорожке " + volts_text(volts) +
               " В вместо 1";
    case FaultKind::TrackOpen:
        return "обрыв дорожки или непропай ножки " + p + " " + k +
               ": вход висит (около 1,5 В), ТМ5 читает 1";
    case FaultKind::TrackWeak:
        return "плохая пайка ножки " + p + " " + k + ": " + volts_text(volts) + " В вместо 1";
    case FaultKind::LatchDead:
        return k + " неисправна: ни один выход не дает 1";
    case FaultKind::OutputStuck:
        return "выход " + k + " (ножка " + p + ") залип в " + num(level);
    case FaultKind::BaseResistorOpen:
        return "обрыв резистора базы " + vt + " или его пайки: транзистор не открывается";
    case FaultKind::DriverOpen:
        return vt + " не открывается: цоколевка (эмиттер, коллектор, база), пайка или сам "
                    "транзистор";
    case FaultKind::DriverShort:
        return vt + " пробит: коллектор замкнут на эмиттер";
    case FaultKind::SpindleResistorOpen:
        return "обрыв резистора базы КТ972 или его пайки: транзистор не открывается";
    case FaultKind::SpindleOpen:
        return "КТ972 не открывается: цоколевка (эмиттер, коллектор, база), пайка или сам "
               "транзистор";
    case FaultKind::SpindleShort:
        return "КТ972 пробит: эмиттер — коллектор почти 0 В";
    case FaultKind::Supply5:
        // Anything under 0.5 V is worded as no supply, while mode() says "missing" at exactly 0. A
        // supply of 0.3 V therefore reads as absent here but keeps its number in text().
        return volts < 0.5 ? "нет питания +5 В: ТМ5 не работают (" + volts_text(volts) + " В)"
                           : "питание " + volts_text(volts) + " В вместо 5 В";
    case FaultKind::Supply12:
        return volts < 0.5 ? "нет питания +12 В у транзисторов (" + volts_text(volts) + " В)"
                           : "питание " + volts_text(volts) + " В вместо " +
                                 volts_text(supply, 1, true) + " В";
    case FaultKind::GroundMissing:
        return "нет земли между ПК и платой: все линии около 1,5 В, ТМ5 читают 1";
    case FaultKind::Bridge:
        return "перемычка припоя между линиями " + d + " и D" + num(other) +
               ": при разных уровнях обе около " + volts_text(volts) + " В";
    case FaultKind::CoilOpen:
        return "обрыв обмотки мотора " + axis_text(axis) + " или его разъема";
    case FaultKind::PhasesSwapped:
        return "фазы мотора " + axis_text(axis) + " перепутаны (порядок выводов)";
    case FaultKind::JogTooFast:
        return "моторы только гудят: 333 шага в секунду им не под силу, попробуйте --jog-tick 5 "
               "или 20";
    }
    return {};
}

const std::vector<Fault>& fault_catalogue() {
    // Built on the first call and never changed afterwards, so the pointers parse_fault collects
    // stay valid.
    static const std::vector<Fault> all = build();
    return all;
}

Fault parse_fault(std::string_view text) {
    const std::string whole = trimmed(text);
    // Splits at the first @. Without one, substr takes the whole text as the part, and the missing
    // mode selects the part's first entry further down.
    const std::size_t at = whole.find('@');
    const std::string part = whole.substr(0, at);
    const std::string mode = at == std::string::npos ? std::string() : whole.substr(at + 1);
    std::vector<const Fault*> of_part;
    for (const Fault& f : fault_catalogue())
        if (f.part() == part)
            of_part.push_back(&f);
    if (of_part.empty())
        throw FaultError("no part \"" + part +
                         "\" the simulated board can break (--fault list names them)");
    if (at == std::string::npos)
        return *of_part.front();
    std::string modes;
    for (const Fault* f : of_part) {
        // Names are tried before numbers, so "missing", "short" or the port's "3.3" return the
        // catalogue entry unchanged.
        if (f->mode() == mode)
            return *f;
        // Collects the modes for the error message. Entries with a sample voltage are shown as
        // VOLTS, and the find keeps a name from being repeated: a supply with entries at 0 and 3.2
        // gives "missing, VOLTS".
        const std::string name = f->valued() && f->volts != 0 ? "VOLTS" : f->mode();
        if (modes.find(name) == std::string::npos)
            modes += (modes.empty() ? "" : ", ") + name;
    }
    // The first entry of the part that takes volts serves as the template: 4.5 typed for the 5 V
    // supply copies the 0 V entry and sets volts to 4.5. A value out of range, such as 11, throws
    // at once; entries of one part that take volts share a kind, so no other would accept it.
    for (const Fault* f : of_part) {
        double v = 0;
        if (!f->valued() || !parse_volts(mode, v))
            continue;
        const ValueRange r = value_range(f->kind);
        if (v < r.low || v > r.high)
            throw FaultError(part + " takes volts from " + volts_text(r.low, 1, true) + " to " +
                             volts_text(r.high, 1, true));
        Fault out = *f;
        out.volts = v;
        return out;
    }
    // An @ with nothing after it ends here too, as an empty mode is not the same as no mode.
    throw FaultError("no mode \"" + mode + "\" for " + part + " (it has " + modes + ")");
}

// The supply only affects the wording of the driver supply faults. The text before the dash is
// what parse_fault accepts.
std::vector<std::string> fault_list(double supply) {
    std::vector<std::string> out;
    for (const Fault& f : fault_catalogue())
        out.push_back(f.text() + " — " + f.what(supply));
    return out;
}

} // namespace qor::board
