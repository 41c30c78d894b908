#pragma once

#include "board/data_byte.h"
#include "port/port.h"

namespace qor {

// The eight line indicators and the value label. A panel's colour is its only state.
class Indicators {
public:
    virtual ~Indicators() = default;
    virtual void set_value_caption(int value) = 0;
    virtual void set_pin_red(int pin, bool red) = 0;
    virtual bool pin_red(int pin) const = 0;
    // The spindle switch shows the spindle line as read; showing it writes nothing.
    virtual void show_spindle(bool on) = 0;
};

// Shows the data lines as the port holds them, and flips one line on a panel click.
class DataLineMonitor {
public:
    DataLineMonitor(Port& port, Indicators& indicators);

    // Read the port, show the value, colour the panels from the top line down and set the
    // spindle switch to the spindle line.
    void poll();

    // Flip the line of LPT pin 2..9. It decides by the panel's colour as last painted, not
    // by the fresh value: a red panel subtracts its weight, any other adds it.
    void toggle(int pin);

private:
    Port& port_;
    Indicators& indicators_;
};

} // namespace qor
