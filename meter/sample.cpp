/*
 * Sorts a sample by its quantity and flags, and turns it into text for display and messages. The
 * functions keep no state and work only from the sample passed in. wrong_mode builds on mode_name,
 * while format_sample writes number, unit and DC/AC by itself.
 */
#include "meter/sample.h"

#include <cmath>
#include <cstdio>

namespace qor::meter {

bool is_dc_volts(const Sample& s) {
    // Meters that know only DC volts in this range say neither DC nor AC.
    return s.quantity == Quantity::Voltage && !s.ac && !s.diode;
}

// Continuity passes too: format_sample gives both quantities the same unit.
bool is_ohms(const Sample& s) {
    return s.quantity == Quantity::Resistance || s.quantity == Quantity::Continuity;
}

std::string format_sample(const Sample& s) {
    char number[64];
    if (s.digits >= 0) {
        std::snprintf(number, sizeof number, "%.*f", s.digits > 9 ? 9 : s.digits, s.value);
    } else {
        // With negative digits the value is rounded to a power of ten: digits -2 gives step 100,
        // so 1234 becomes 12 steps and prints as 1200.
        const double step = std::pow(10.0, -s.digits);
        std::snprintf(number, sizeof number, "%.0f", std::round(s.value / step) * step);
    }
    std::string text = number;
    for (char& c : text)
        if (c == '.')
            c = ',';
    // The comma is already in place here, hence "-0,". A value such as -0,004 has a nonzero digit
    // and keeps its sign.
    if (text == "-0" || text.rfind("-0,", 0) == 0) {
        // -0,000 is a zero that rounding left a sign on.
        if (text.find_first_of("123456789") == std::string::npos)
            text.erase(0, 1);
    }
    switch (s.quantity) {
    case Quantity::Voltage:
        text += " В";
        break;
    case Quantity::Current:
        text += " А";
        break;
    case Quantity::Resistance:
    case Quantity::Continuity:
        text += " Ом";
        break;
    case Quantity::Other:
        if (!s.other_unit.empty())
            text += " " + s.other_unit;
        break;
    }
    if (s.quantity == Quantity::Voltage || s.quantity == Quantity::Current) {
        if (s.ac && s.dc)
            text += " AC+DC";
        else if (s.ac)
            text += " AC";
        else if (s.dc)
            text += " DC";
    }
    return text;
}

std::string mode_name(const Sample& s) {
    const char* kind = s.ac && s.dc ? "AC+DC " : s.ac ? "AC " : s.dc ? "DC " : "";
    switch (s.quantity) {
    case Quantity::Voltage:
        // The diode flag outranks DC and AC, so a diode test is not called volts, just as
        // is_dc_volts refuses it.
        return s.diode ? "diodes" : std::string(kind) + "volts";
    case Quantity::Current:
        return std::string(kind) + "amperes";
    case Quantity::Resistance:
        return "ohms";
    case Quantity::Continuity:
        return "continuity";
    case Quantity::Other:
        return s.other_name.empty() ? "another quantity" : s.other_name;
    }
    return {};
}

std::string wrong_mode(const Sample& s, const std::string& wanted) {
    return "the meter measures " + mode_name(s) + ": set it to " + wanted;
}

} // namespace qor::meter
