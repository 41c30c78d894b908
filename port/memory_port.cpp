/*
 * Keeps port registers in a map and logs reads and writes while recording is on. Inp32 reads
 * through value_at, which itself logs nothing and adds no register.
 */
#include "port/memory_port.h"

namespace qor {

int MemoryPort::Inp32(int port) {
    std::uint8_t v = value_at(port);
    if (recording_)
        log_.push_back({false, port, v});
    return v;
}

void MemoryPort::Out32(int port, int value) {
    // Only the low byte is stored and logged: 0x1FF becomes 0xFF.
    auto v = static_cast<std::uint8_t>(value & 0xFF);
    registers_[port] = v;
    if (recording_)
        log_.push_back({true, port, v});
}

std::uint8_t MemoryPort::value_at(int port) const {
    auto it = registers_.find(port);
    return it == registers_.end() ? 0 : it->second;
}

std::vector<std::uint8_t> MemoryPort::writes_to(int port) const {
    std::vector<std::uint8_t> out;
    for (const auto& a : log_)
        if (a.write && a.port == port)
            out.push_back(a.value);
    return out;
}

} // namespace qor
