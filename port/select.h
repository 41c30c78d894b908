#pragma once

#include "port/port_io.h"

#include <memory>
#include <string>

namespace qor {

// The port layer the program runs on: the machine's parallel ports where it has any, the
// simulated board where it has none. description is the one line that says which.
struct PortChoice {
    std::unique_ptr<PortIo> io;
    std::string description;
};

PortChoice choose_port_io(const std::string& root = "/");

} // namespace qor
