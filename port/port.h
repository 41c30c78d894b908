#pragma once

#include "port/port_io.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qor {

// The data register at the address typed in the port box. The box is read afresh at every
// access, so a new address takes effect at the very next read or write.
class Port {
public:
    using AddressSource = std::function<std::string()>;

    Port(PortIo& io, AddressSource address_text);

    std::uint8_t read_port();
    void write_port(int value);

    // The address in the port box; throws ConversionError where the box holds none.
    std::int32_t address() const;
    // Whether a port answers at this address (see PortIo::answers).
    bool answers(std::int32_t address) const { return io_.answers(address); }

private:
    PortIo& io_;
    AddressSource address_text_;
};

} // namespace qor
