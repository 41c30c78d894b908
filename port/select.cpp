#include "port/select.h"

#include "port/detect.h"
#include "port/hardware.h"
#include "port/simulated_board.h"

#include <cstdio>

namespace qor {

PortChoice choose_port_io(const std::string& root) {
    auto ports = detect_ports(root);
    if (ports.empty())
        return {std::make_unique<SimulatedBoard>(),
                "no parallel port found: running on a simulated board"};
    std::string line = "parallel ports:";
    for (std::size_t i = 0; i < ports.size(); ++i) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s parport%d at 0x%X (type %d in the port box)",
                      i ? "," : "", ports[i].index, static_cast<unsigned>(ports[i].base),
                      ports[i].base);
        line += buf;
    }
    line += "; any other address is not connected";
    return {std::make_unique<HardwarePorts>(std::move(ports), real_system_calls()), line};
}

} // namespace qor
