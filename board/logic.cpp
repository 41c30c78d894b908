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

const char* high_or_low(bool high) {
    return high ? "≈ +5 В" : "0 В";
}

// Emitter to collector: an open transistor drops under a volt, a closed one the whole supply.
const char* switch_reading(bool open) {
    return open ? "< 1 В" : "12 В";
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

std::vector<Reading> readings(const BoardLogic& b) {
    std::vector<Reading> out;
    const int lines = b.lines();
    for (int bit = 0; bit < 8; ++bit)
        out.push_back({Probe::DataLine, Axis::X, bit, high_or_low(lines >> bit & 1)});
    for (Axis axis : kAllAxes) {
        for (int bit = 0; bit < 4; ++bit)
            out.push_back({Probe::LatchInput, axis, bit, high_or_low(lines >> bit & 1)});
        out.push_back({Probe::LatchEnable, axis, 0, high_or_low(lines & enable_bit(axis))});
        for (int bit = 0; bit < 4; ++bit)
            out.push_back(
                {Probe::LatchOutput, axis, bit, b.latch(axis) >> bit & 1 ? "3…5 В" : "< 0,5 В"});
        for (int t = 0; t < 4; ++t)
            out.push_back({Probe::DriverLead, axis, t, switch_reading(b.driver_open(axis, t))});
    }
    out.push_back({Probe::SpindleResistor, Axis::X, 0, high_or_low(b.spindle())});
    out.push_back({Probe::SpindleTransistor, Axis::X, 0, switch_reading(b.spindle())});
    return out;
}

} // namespace qor::board
