#pragma once

#include "port/port_io.h"

#include <cstdint>
#include <map>
#include <vector>

namespace qor {

// A data register per address, each starting at 0; a read gives the last byte written
// there. Every access is recorded so that callers can check exact sequences.
class MemoryPort : public PortIo {
public:
    struct Access {
        bool write;
        int port;
        std::uint8_t value;
        bool operator==(const Access&) const = default;
    };

    int Inp32(int port) override;
    void Out32(int port, int value) override;

    std::uint8_t value_at(int port) const;
    const std::vector<Access>& log() const { return log_; }
    // The bytes written to one address, oldest first.
    std::vector<std::uint8_t> writes_to(int port) const;
    void clear_log() { log_.clear(); }
    // A port that runs for hours must not keep every access.
    void set_recording(bool on) { recording_ = on; }

private:
    std::map<int, std::uint8_t> registers_;
    std::vector<Access> log_;
    bool recording_ = true;
};

} // namespace qor
