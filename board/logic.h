#pragma once

#include "board/data_byte.h"
#include "board/simulator.h"

#include <optional>
#include <vector>

namespace qor::board {

// What the controller does with the bytes put on its data lines: three ТМ5 latches that copy
// the coil bits while their enable is 1 and hold them while it is 0, a driver transistor open
// behind every latch output that holds 1, the КТ972 open (and the spindle on) while bit 7 is
// 1, and each motor's energised coil and signed step count. A good board unless made with
// faults; the simulator underneath knows the electrics.
class BoardLogic {
public:
    struct Motor {
        int coil = 0;     // the pattern its latch gives out (bits 0..3)
        int position = 0; // whole steps moved: +1 per coil moved one place along kCoilOrder
    };

    explicit BoardLogic(std::vector<Fault> faults = {}, double supply = kDefaultSupply)
        : sim_(faults, supply) {
        if (!faults.empty())
            good_.emplace(std::vector<Fault>{}, supply);
    }

    // One byte put on the data lines.
    void feed(int byte) {
        sim_.write(byte);
        if (good_)
            good_->write(byte);
    }

    // The byte on the data lines now.
    int lines() const { return sim_.lines(); }
    // The four bits a latch gives out; bit t is its output on pin 14, 13, 9, 8 for t = 0..3.
    int latch(Axis axis) const { return sim_.latch(axis); }
    // Driver transistor t (0..3) of an axis, VT1..VT12: open while its latch output is 1.
    bool driver_open(Axis axis, int t) const { return sim_.driver_open(axis, t); }
    // The КТ972: open, and the spindle on, while data line 7 is 1.
    bool spindle() const { return sim_.spindle(); }
    Motor motor(Axis axis) const { return {latch(axis), sim_.position(axis)}; }

    // The meter at every point of this board.
    const Simulator& simulator() const { return sim_; }
    // A good board after the same bytes: what the meter should read.
    const Simulator& reference() const { return good_ ? *good_ : sim_; }
    bool faulty() const { return good_.has_value(); }

private:
    Simulator sim_;
    std::optional<Simulator> good_;
};

} // namespace qor::board
