#include "panel/monitor.h"

namespace qor {

DataLineMonitor::DataLineMonitor(Port& port, Indicators& indicators)
    : port_(port), indicators_(indicators) {}

void DataLineMonitor::Timer2Timer() {
    const int value = port_.read_port();
    indicators_.set_value_caption(value);
    int rest = value;
    for (int pin = kLastPin; pin >= kFirstPin; --pin) {
        const int w = weight(pin);
        // The lowest line is set by whatever remains above zero.
        const bool on = pin == kFirstPin ? rest > 0 : rest >= w;
        if (on)
            rest -= w;
        indicators_.set_pin_red(pin, on);
    }
}

void DataLineMonitor::PanelClick(int pin) {
    const int value = port_.read_port();
    const int w = weight(pin);
    const int next = indicators_.pin_red(pin) ? value - w : value + w;
    port_.write_port((next % 256 + 256) % 256);
}

} // namespace qor
