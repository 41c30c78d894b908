#pragma once

#include "port/port_io.h"

#include <functional>

namespace qor {

// Passes every access on to another port and tells a listener of each byte written there,
// once the write has been made.
class TapPort : public PortIo {
public:
    using Listener = std::function<void(int port, int value)>;

    TapPort(PortIo& inner, Listener on_write) : inner_(inner), on_write_(std::move(on_write)) {}

    int Inp32(int port) override { return inner_.Inp32(port); }
    void Out32(int port, int value) override {
        inner_.Out32(port, value);
        on_write_(port, value & 0xFF);
    }

private:
    PortIo& inner_;
    Listener on_write_;
};

} // namespace qor
