#pragma once

#include "board/data_byte.h"

#include <array>

namespace qor::board {

// What the controller does with the bytes put on its data lines: three ТМ5 latches that copy
// the coil bits while their enable is 1 and hold them while it is 0, a driver transistor open
// behind every latch output that holds 1, the КТ972 open (and the spindle on) while bit 7 is
// 1, and each motor's energised coil and signed step count.
class BoardLogic {
public:
    struct Motor {
        int coil = 0;     // the pattern its latch holds (bits 0..3)
        int position = 0; // whole steps moved: +1 per coil moved one place along kCoilOrder
    };

    // One byte put on the data lines.
    void feed(int byte);

    // The byte on the data lines now.
    int lines() const { return lines_; }
    // The four bits a latch holds; bit t is its output on pin 14, 13, 9, 8 for t = 0..3.
    int latch(Axis axis) const { return motor(axis).coil; }
    // Driver transistor t (0..3) of an axis, VT1..VT12: open while its latch output is 1.
    bool driver_open(Axis axis, int t) const { return latch(axis) >> t & 1; }
    // The КТ972: open, and the spindle on, while data line 7 is 1.
    bool spindle() const { return lines_ & kSpindle; }
    const Motor& motor(Axis axis) const {
        return motors_[static_cast<std::size_t>(axis_index(axis))];
    }

private:
    int lines_ = 0;
    std::array<Motor, kAxes> motors_{};
};

// How far a coil pattern moved: +1 or -1 for one place along kCoilOrder (wrapping), else 0.
int coil_move(int from, int to);

} // namespace qor::board
