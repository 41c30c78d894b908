#pragma once

#include "board/boards.h"
#include "port/memory_port.h"

namespace qor {

// For a machine without a parallel port: every address has its own data register, starting
// at 0, and behind each a model of the board that follows the writes, good or with the
// faults given (for training and tests).
class SimulatedBoard : public PortIo {
public:
    explicit SimulatedBoard(std::vector<board::Fault> faults = {}) : boards_(std::move(faults)) {
        memory_.set_recording(false);
    }

    int Inp32(int port) override;
    void Out32(int port, int value) override;

    // The board behind an address, as the bytes written there left it.
    const board::BoardLogic& board(int port) const { return boards_.at(port); }
    const board::BoardsByAddress& boards() const { return boards_; }

private:
    MemoryPort memory_;
    board::BoardsByAddress boards_;
};

} // namespace qor
