#include "board/logic.h"

namespace qor::board {
namespace {

// A pattern's place in the coil order, -1 for none (no coil, or more than one).
int coil_index(int pattern) {
    for (std::size_t i = 0; i < kCoilOrder.size(); ++i)
        if (kCoilOrder[i] == pattern)
            return int(i);
    return -1;
}

} // namespace

int coil_move(int from, int to) {
    const int a = coil_index(from), b = coil_index(to);
    if (a < 0 || b < 0)
        return 0;
    const int d = (b - a + 4) % 4;
    return d == 1 ? 1 : d == 3 ? -1 : 0;
}

void BoardLogic::feed(int byte) {
    lines_ = byte & 0xFF;
    for (Axis axis : kAllAxes) {
        if (!(lines_ & enable_bit(axis)))
            continue;
        Motor& m = motors_[static_cast<std::size_t>(axis_index(axis))];
        const int coil = lines_ & kCoilBits;
        m.position += coil_move(m.coil, coil);
        m.coil = coil;
    }
}

} // namespace qor::board
