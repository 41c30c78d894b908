#include "port/simulated_board.h"

#include "port/data_byte.h"

namespace qor {
namespace {

int coil_index(int pattern) {
    switch (pattern) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    default:
        return -1;
    }
}

} // namespace

int coil_move(int from, int to) {
    const int a = coil_index(from), b = coil_index(to);
    if (a < 0 || b < 0)
        return 0;
    const int d = (b - a + 4) % 4;
    return d == 1 ? 1 : d == 3 ? -1 : 0;
}

int SimulatedBoard::Inp32(int port) {
    return memory_.Inp32(port);
}

void SimulatedBoard::Out32(int port, int value) {
    memory_.Out32(port, value);
    const int byte = value & 0xFF;
    BoardState& b = boards_[port];
    for (std::size_t axis = 0; axis < b.motors.size(); ++axis) {
        if (!(byte & enable_bit(Axis(axis))))
            continue;
        auto& m = b.motors[axis];
        const int coil = byte & kCoilBits;
        m.position += coil_move(m.coil, coil);
        m.coil = coil;
    }
    b.spindle = byte & kSpindle;
}

BoardState SimulatedBoard::board(int port) const {
    auto it = boards_.find(port);
    return it == boards_.end() ? BoardState{} : it->second;
}

} // namespace qor
