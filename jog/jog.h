#pragma once

#include "port/port.h"

#include <array>

namespace qor {

// The jog timer as the sequencer sees it. Switching on a timer that is already on must not
// restart its rhythm.
class TimerSwitch {
public:
    virtual ~TimerSwitch() = default;
    virtual void set_enabled(bool on) = 0;
    virtual bool enabled() const = 0;
};

constexpr int kAxisX = 16;
constexpr int kAxisY = 32;
constexpr int kAxisZ = 64;
constexpr int kSpindle = 128;
constexpr int kRunTicks = 200;

// Steps one motor by feeding a coil pattern through its latch: each motor step takes three
// ticks (pattern with every enable low, with the axis's enable high, low again), then the
// phase moves. A run lasts 201 ticks. Stage and phase are shared by all axes and kept from
// one run to the next.
class JogSequencer {
public:
    JogSequencer(Port& port, TimerSwitch& timer);

    void jog(int bit, int dir);
    void Button3Click() { jog(kAxisX, -1); }
    void Button4Click() { jog(kAxisX, +1); }
    void Button5Click() { jog(kAxisY, -1); }
    void Button6Click() { jog(kAxisY, +1); }
    void Button7Click() { jog(kAxisZ, -1); }
    void Button8Click() { jog(kAxisZ, +1); }

    void Timer1Timer();

    // The spindle switch writes the whole byte: the spindle line alone, or nothing.
    void CheckBox1Click(bool checked);

    int jog_bit = 0;
    int jog_dir = 0;
    int jog_ticks = 0;
    int jog_stage = 1;
    int jog_phase = 1;
    // Indexed 1 to 4; slot 0 is unused.
    static constexpr std::array<int, 5> phase_bits{0, 1, 2, 4, 8};

private:
    Port& port_;
    TimerSwitch& timer_;
};

} // namespace qor
