#pragma once

#include "jog/jog.h"
#include "timer/grid_timer.h"

namespace qor {

// The jog timer as the sequencer switches it: switching on a running timer keeps its rhythm.
class JogTimerSwitch final : public TimerSwitch {
public:
    explicit JogTimerSwitch(GridTimer& timer) : timer_(timer) {}

    void set_enabled(bool on) override {
        if (on && !timer_.isActive())
            timer_.start();
        else if (!on)
            timer_.stop();
    }
    bool enabled() const override { return timer_.isActive(); }

private:
    GridTimer& timer_;
};

} // namespace qor
