/*
 * Converts between a meter's one-line text and a Spec. parse_spec cuts the text at colons, takes
 * the first part as the driver and the others as options, and throws at the first part that breaks
 * a rule, so a caller gets a whole Spec or none. spec_text joins the parts again in the same
 * order.
 */
#include "meter/spec.h"

#include <algorithm>

namespace qor::meter {

namespace {

// sigrok's driver names and option keys: lower-case letters, digits, '-' and '_'.
bool is_name(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

// Control characters would reach the driver (a serial port's name, a host) as they are.
bool is_printable(std::string_view s) {
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and count
    // as control characters.
    return std::none_of(s.begin(), s.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

} // namespace

std::string Spec::option(std::string_view key) const {
    for (const auto& [k, v] : options)
        if (k == key)
            return v;
    return {};
}

Spec parse_spec(std::string_view text) {
    if (text.empty())
        throw MeterError("no meter given: DRIVER[:conn=...][:serialcomm=...]");
    if (!is_printable(text))
        throw MeterError("the meter's text holds a control character");
    Spec spec;
    std::size_t start = 0;
    bool first = true;
    // The <= lets a trailing colon yield one last empty part: for "demo:" start reaches 5, the
    // text's size, and that empty option is refused.
    while (start <= text.size()) {
        std::size_t end = text.find(':', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view part = text.substr(start, end - start);
        if (first) {
            if (!is_name(part))
                throw MeterError("'" + std::string(part) +
                                 "' is not a meter driver's name (such as uni-t-ut61e-ser)");
            spec.driver = part;
            first = false;
        } else {
            // The first '=' splits the part, so a value may hold further ones.
            const std::size_t eq = part.find('=');
            if (eq == std::string_view::npos || eq + 1 == part.size())
                throw MeterError("the meter option '" + std::string(part) +
                                 "' needs a value: KEY=VALUE");
            const std::string key(part.substr(0, eq));
            if (!is_name(key))
                throw MeterError("'" + key + "' is not a meter option's name");
            // Empty values were refused above, so an empty answer means the key is new.
            if (!spec.option(key).empty())
                throw MeterError("the meter option " + key + " is given twice");
            spec.options.emplace_back(key, std::string(part.substr(eq + 1)));
        }
        start = end + 1;
    }
    return spec;
}

std::string spec_text(const Spec& spec) {
    std::string text = spec.driver;
    for (const auto& [k, v] : spec.options)
        text += ":" + k + "=" + v;
    return text;
}

} // namespace qor::meter
