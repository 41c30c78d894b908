// Differential fuzzing of the port-address parse against a second, plain reading of the same
// grammar built on regular expressions.

#include "port/address.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>

namespace {

// Gives the value the parser should return, or nullopt where it should throw. Spaces are allowed
// before the sign only.
std::optional<std::int32_t> reference(const std::string& text) {
    static const std::regex hex(R"(^ *([+-]?)(\$|0[xX]|[xX])([0-9a-fA-F]+)$)");
    static const std::regex dec(R"(^ *([+-]?)([0-9]+)$)");
    std::smatch m;
    if (std::regex_match(text, m, hex)) {
        std::string digits = m[3].str();
        // Strips leading zeros but keeps the last digit: "0012" becomes "12", and "000" becomes
        // "0" because npos is capped at size - 1. Padding therefore does not count towards the
        // length limit below.
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
        if (digits.size() > 8)
            return std::nullopt;
        std::uint32_t bits = static_cast<std::uint32_t>(std::stoul(digits, nullptr, 16));
        // Negation is done on unsigned bits, where wrapping is defined: "-$1" gives FFFFFFFF, read
        // as -1, and "-$FFFFFFFF" gives 1.
        if (m[1] == "-")
            bits = ~bits + 1;
        return static_cast<std::int32_t>(bits);
    }
    if (std::regex_match(text, m, dec)) {
        std::string digits = m[2].str();
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
        const bool negative = m[1] == "-";
        const std::string limit = negative ? "2147483648" : "2147483647";
        // With equal lengths and no leading zeros, text order is numeric order. "2147483648"
        // passes only with a minus.
        if (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit))
            return std::nullopt;
        // The wider type holds 2147483648 before the sign is applied, which 32 bits could not.
        const long long v = std::stoll(digits);
        return static_cast<std::int32_t>(negative ? -v : v);
    }
    return std::nullopt;
}

} // namespace

// Aborts when the two readings disagree on acceptance, on the value, or on the error text. An
// exception of another type is not caught and also ends the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int32_t> expected = reference(text);
    try {
        const std::int32_t got = qor::parse_port_address(text);
        if (!expected || *expected != got)
            std::abort();
    } catch (const qor::ConversionError& e) {
        // The message is a C string: a NUL typed into the box ends it there.
        std::string message = "'" + text + "' is not a valid integer value";
        message.resize(message.find('\0') == std::string::npos ? message.size()
                                                               : message.find('\0'));
        if (expected || e.what() != message)
            std::abort();
    }
    return 0;
}
