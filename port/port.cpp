/*
 * Fetches and parses the address text anew for each access, so a changed address applies at once
 * and bad text throws before io_ is called.
 */
#include "port/port.h"

#include "port/address.h"

#include <utility>

namespace qor {

Port::Port(PortIo& io, AddressSource address_text)
    : io_(io), address_text_(std::move(address_text)) {}

std::int32_t Port::address() const {
    return parse_port_address(address_text_());
}

std::uint8_t Port::read_port() {
    return static_cast<std::uint8_t>(io_.Inp32(address()) & 0xFF);
}

void Port::write_port(int value) {
    io_.Out32(address(), value);
}

} // namespace qor
