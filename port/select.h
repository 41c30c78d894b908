#pragma once

#include "board/boards.h"
#include "port/detect.h"
#include "port/port_io.h"

#include <memory>
#include <string>
#include <vector>

namespace qor {

// The port layer the program runs on: the machine's parallel ports where it has any, the
// simulated board where it has none or where the user asked for it.
struct PortChoice {
    std::unique_ptr<PortIo> io;
    // The start-up line: how the program reaches the port, and what to do where it cannot.
    std::string description;
    // Empty on a real port. On the simulated board, the same at greater length for the
    // window, in the window's language.
    std::string simulated;
    // The machine's parallel ports, as detected; empty on the simulated board.
    std::vector<ParallelPort> ports;
    // On the simulated board, its boards; null on a real port.
    const board::BoardsByAddress* boards = nullptr;
};

// simulate: run on the simulated board even where real ports exist. faults: the simulated
// board's, which imply it.
PortChoice choose_port_io(const std::string& root = "/", bool simulate = false,
                          const std::vector<board::Fault>& faults = {});

} // namespace qor
