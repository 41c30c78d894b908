#pragma once

#include "board/data_byte.h"
#include "port/port.h"

namespace qor {

// The jog timer as the sequencer sees it. Switching on a timer that is already on must not
// restart its rhythm.
class TimerSwitch {
public:
    virtual ~TimerSwitch() = default;
    virtual void set_enabled(bool on) = 0;
    virtual bool enabled() const = 0;
};

// Steps one motor by feeding a coil pattern through its latch: each motor step takes three
// ticks (pattern with every enable low, with the axis's enable high, low again), then the
// phase moves along the coil order. Stage and phase are shared by all axes and kept from one
// run to the next.
class JogSequencer {
public:
    // Ticks in one run: the last one writes 0, switches the timer off and still feeds the
    // pattern of its stage.
    static constexpr int kTicksPerRun = 201;

    JogSequencer(Port& port, TimerSwitch& timer);

    // Starts a run of one motor, or restarts the count of the run under way with this motor
    // and direction; the stage and phase go on where they are.
    void jog(Axis axis, Direction direction);
    // One tick of the jog timer.
    void tick();
    // Ends a run under way at once, as its last tick would: 0, the timer off, then the
    // tick's stage write. Does nothing while no run is under way.
    void stop();
    // The spindle switch writes the whole byte: the spindle line alone, or nothing.
    void set_spindle(bool on);

    // The run's state, for tests.
    int jog_bit() const { return jog_bit_; }
    int jog_dir() const { return jog_dir_; }
    int jog_ticks() const { return jog_ticks_; }
    int jog_stage() const { return jog_stage_; }
    // 1 to 4: the place in the coil order.
    int jog_phase() const { return jog_phase_; }

private:
    Port& port_;
    TimerSwitch& timer_;
    int jog_bit_ = 0;
    int jog_dir_ = 0;
    int jog_ticks_ = 0;
    int jog_stage_ = 1;
    int jog_phase_ = 1;
};

} // namespace qor
