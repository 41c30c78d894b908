#include "jog/jog.h"

namespace qor {

JogSequencer::JogSequencer(Port& port, TimerSwitch& timer) : port_(port), timer_(timer) {}

void JogSequencer::jog(int bit, int dir) {
    jog_bit = bit;
    jog_dir = dir;
    jog_ticks = 0;
    timer_.set_enabled(true);
}

void JogSequencer::Timer1Timer() {
    ++jog_ticks;
    if (jog_ticks > kRunTicks) {
        // Written before the timer goes off, so a failed write leaves it on to retry.
        port_.write_port(0);
        timer_.set_enabled(false);
    }
    const int pattern = phase_bits[jog_phase] & 0xFF;
    switch (jog_stage) {
    case 1:
        port_.write_port(pattern);
        break;
    case 2:
        port_.write_port(pattern + jog_bit);
        break;
    default:
        port_.write_port(pattern);
        jog_phase += jog_dir;
        break;
    }
    if (++jog_stage > 3)
        jog_stage = 1;
    if (jog_phase > 4)
        jog_phase = 1;
    if (jog_phase < 1)
        jog_phase = 4;
}

void JogSequencer::CheckBox1Click(bool checked) {
    port_.write_port(checked ? kSpindle : 0);
}

} // namespace qor
