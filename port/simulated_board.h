#pragma once

#include "port/data_byte.h"
#include "port/memory_port.h"

#include <array>
#include <map>

namespace qor {

// What the controller does with the bytes on its data lines.
struct BoardState {
    struct Motor {
        int coil = 0;     // the pattern its latch holds (bits 0..3)
        int position = 0; // whole steps moved: +1 per coil moved one place along 1,2,4,8
    };
    std::array<Motor, kAxes> motors{}; // X, Y, Z
    bool spindle = false;
};

// For a machine without a parallel port: every address has its own data register, starting
// at 0, and behind each a model of the board that follows the writes. Three latches copy
// bits 0..3 while their enable (bit 4, 5, 6) is 1; bit 7 is the spindle.
class SimulatedBoard : public PortIo {
public:
    SimulatedBoard() { memory_.set_recording(false); }

    int Inp32(int port) override;
    void Out32(int port, int value) override;

    BoardState board(int port) const;

private:
    MemoryPort memory_;
    std::map<int, BoardState> boards_;
};

// How far a coil pattern moved: +1 or -1 for one place along 1, 2, 4, 8 (wrapping), else 0.
int coil_move(int from, int to);

} // namespace qor
