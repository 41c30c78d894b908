/*
 * Turns timer ticks into port bytes. jog() picks the motor and starts the timer, each tick()
 * writes one stage of a coil pattern, and stop() borrows tick() for its ending.
 */
#include "jog/jog.h"

#include <cstddef>

namespace qor {

JogSequencer::JogSequencer(Port& port, TimerSwitch& timer) : port_(port), timer_(timer) {}

void JogSequencer::jog(Axis axis, Direction direction) {
    jog_bit_ = enable_bit(axis);
    jog_dir_ = static_cast<int>(direction);
    jog_ticks_ = 0;
    timer_.set_enabled(true);
}

void JogSequencer::tick() {
    ++jog_ticks_;
    if (jog_ticks_ >= kTicksPerRun) {
        // Written before the timer goes off, so a failed write leaves it on to retry.
        port_.write_port(0);
        timer_.set_enabled(false);
    }
    const int pattern = kCoilOrder[static_cast<std::size_t>(jog_phase_ - 1)];
    switch (jog_stage_) {
    case 1:
        port_.write_port(pattern);
        break;
    case 2:
        port_.write_port(pattern + jog_bit_);
        break;
    default:
        port_.write_port(pattern);
        jog_phase_ += jog_dir_;
        break;
    }
    if (++jog_stage_ > 3)
        jog_stage_ = 1;
    // A step up from phase 4 gives 5 and wraps to 1; a step down from 1 gives 0 and wraps to 4.
    if (jog_phase_ > 4)
        jog_phase_ = 1;
    if (jog_phase_ < 1)
        jog_phase_ = 4;
}

void JogSequencer::stop() {
    if (!timer_.enabled())
        return;
    // One short of the limit, so the tick below takes the ending branch.
    jog_ticks_ = kTicksPerRun - 1;
    tick();
}

void JogSequencer::set_spindle(bool on) {
    port_.write_port(on ? kSpindle : 0);
}

} // namespace qor
