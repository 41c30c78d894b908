#pragma once

#include "port/port_io.h"

#include <exception>
#include <functional>
#include <map>
#include <string>

namespace qor {

// Passes every access on to another port and tells a listener of each byte that reached a
// port, once it is there. A write to an address where no port answers goes to a second
// listener instead, and a write the port refuses to a third, before the refusal goes on up. A
// refused write is owed by the port (it writes it first once it takes the port again), so the
// first access that goes through after it tells of it too.
class TapPort : public PortIo {
public:
    using Listener = std::function<void(int port, int value)>;
    using Lost = std::function<void(int port)>;
    using Refused = std::function<void(int port, const std::string& why)>;

    TapPort(PortIo& inner, Listener on_write, Lost on_lost = {}, Refused on_refused = {})
        : inner_(inner), on_write_(std::move(on_write)), on_lost_(std::move(on_lost)),
          on_refused_(std::move(on_refused)) {}

    int Inp32(int port) override {
        const int value = inner_.Inp32(port);
        if (auto it = owed_.find(port); it != owed_.end()) {
            const int byte = it->second;
            owed_.erase(it);
            on_write_(port, byte);
        }
        return value;
    }
    void Out32(int port, int value) override {
        try {
            inner_.Out32(port, value);
        } catch (const std::exception& e) {
            owed_[port] = value & 0xFF;
            if (on_refused_)
                on_refused_(port, e.what());
            throw;
        } catch (...) {
            owed_[port] = value & 0xFF;
            if (on_refused_)
                on_refused_(port, {});
            throw;
        }
        owed_.erase(port);
        if (inner_.answers(port))
            on_write_(port, value & 0xFF);
        else if (on_lost_)
            on_lost_(port);
    }
    bool answers(int port) const override { return inner_.answers(port); }

private:
    PortIo& inner_;
    Listener on_write_;
    Lost on_lost_;
    Refused on_refused_;
    std::map<int, int> owed_;
};

} // namespace qor
