#pragma once

namespace qor {

// The port I/O library: one-byte reads and writes of an I/O port. Neither call reports
// failure through its result; an implementation that can tell the access was refused
// throws instead.
class PortIo {
public:
    virtual ~PortIo() = default;
    // Only the low 8 bits of the result are meaningful.
    virtual int Inp32(int port) = 0;
    // Puts the low byte of value on the port.
    virtual void Out32(int port, int value) = 0;
    // Whether a port answers at this address: a write there reaches something. Where none
    // does, writes are lost.
    virtual bool answers(int port) const {
        (void)port;
        return true;
    }
};

} // namespace qor
