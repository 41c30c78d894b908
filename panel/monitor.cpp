/*
 * Copies the port's value to the indicators on each poll, and writes the port when a line is
 * toggled.
 */
#include "panel/monitor.h"

namespace qor {

DataLineMonitor::DataLineMonitor(Port& port, Indicators& indicators)
    : port_(port), indicators_(indicators) {}

void DataLineMonitor::poll() {
    const int value = port_.read_port();
    indicators_.set_value_caption(value);
    for (int pin = kLastPin; pin >= kFirstPin; --pin)
        indicators_.set_pin_red(pin, value & pin_weight(pin));
    indicators_.show_spindle(value & kSpindle);
}

void DataLineMonitor::toggle(int pin) {
    const int value = port_.read_port();
    const int w = pin_weight(pin);
    const int next = indicators_.pin_red(pin) ? value - w : value + w;
    // Keeps the written value in 0..255 when the colour is out of date: 0 - 4 wraps to 252, 255 +
    // 4 to 3.
    port_.write_port((next % 256 + 256) % 256);
}

} // namespace qor
