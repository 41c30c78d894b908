#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qor {

// Raised when the port box holds text that is not an integer.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the port box text as a signed 32-bit integer: leading blanks, an optional sign, then
// decimal digits or up to eight significant hex digits behind "$", "x", "X", "0x" or "0X"
// (two's complement, so "$FFFFFFFF" is -1). Throws ConversionError for anything else.
std::int32_t parse_port_address(std::string_view text);

} // namespace qor
