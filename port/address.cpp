/*
 * Reads the text in one pass from left to right: blanks, sign, radix prefix, digits. The prefix
 * picks one of two loops, because hex digits build a 32-bit pattern while decimal digits build a
 * magnitude checked against a limit that depends on the sign. A character that does not fit,
 * trailing blanks included, ends in fail(), which throws with the whole text quoted.
 */
#include "port/address.h"

namespace qor {
namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

[[noreturn]] void fail(std::string_view text) {
    throw ConversionError("'" + std::string(text) + "' is not a valid integer value");
}

} // namespace

std::int32_t parse_port_address(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    std::size_t digits_at = i;
    bool hex = false;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        digits_at = i + 1;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        digits_at = i + 2;
    }
    // Catches empty text, a lone sign and a bare prefix such as "$" or "0x", so both loops below
    // have at least one character to read.
    if (digits_at >= text.size())
        fail(text);

    if (hex) {
        std::uint32_t value = 0;
        int significant = 0;
        for (std::size_t k = digits_at; k < text.size(); ++k) {
            int d = hex_digit(text[k]);
            if (d < 0)
                fail(text);
            // Leading zeros are not counted: "$0000000378" passes, while a ninth significant digit
            // would shift bits out of value and is refused.
            if (significant > 0 || d != 0)
                ++significant;
            if (significant > 8)
                fail(text);
            value = (value << 4) | static_cast<std::uint32_t>(d);
        }
        // Two's complement both ways: the digits give the bit pattern, the sign negates it.
        if (negative)
            value = 0u - value;
        return static_cast<std::int32_t>(value);
    }

    // Accumulate as a magnitude so that -2147483648 fits and 2147483648 does not.
    const std::uint64_t limit = negative ? 2147483648ull : 2147483647ull;
    std::uint64_t magnitude = 0;
    for (std::size_t k = digits_at; k < text.size(); ++k) {
        char c = text[k];
        if (c < '0' || c > '9')
            fail(text);
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
        // Checking after each digit keeps magnitude far below the 64-bit range, however long the
        // text is.
        if (magnitude > limit)
            fail(text);
    }
    return negative ? static_cast<std::int32_t>(0 - magnitude)
                    : static_cast<std::int32_t>(magnitude);
}

} // namespace qor
