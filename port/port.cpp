#include "port/port.h"

#include "port/address.h"

#include <utility>

namespace qor {

Port::Port(PortIo& io, AddressSource address_text)
    : io_(io), address_text_(std::move(address_text)) {}

std::uint8_t Port::read_port() {
    const std::int32_t address = parse_port_address(address_text_());
    return static_cast<std::uint8_t>(io_.Inp32(address) & 0xFF);
}

void Port::write_port(int value) {
    const std::int32_t address = parse_port_address(address_text_());
    io_.Out32(address, value);
}

} // namespace qor
