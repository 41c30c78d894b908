#pragma once

#include "port/port.h"

namespace qor {

constexpr int kFirstPin = 2; // data bit 0
constexpr int kLastPin = 9;  // data bit 7

// The eight line indicators and the value label. A panel's colour is its only state.
class Indicators {
public:
    virtual ~Indicators() = default;
    virtual void set_value_caption(int value) = 0;
    virtual void set_pin_red(int pin, bool red) = 0;
    virtual bool pin_red(int pin) const = 0;
};

// Shows the data lines as the port holds them, and flips one line on a panel click.
class DataLineMonitor {
public:
    DataLineMonitor(Port& port, Indicators& indicators);

    // One poll: read the port, show the value and colour the panels from the top bit down.
    void Timer2Timer();

    // A click on the panel of LPT pin 2..9. It decides by the panel's colour as last painted,
    // not by the fresh value: a red panel subtracts its weight, any other adds it.
    void PanelClick(int pin);
    void Panel2Click() { PanelClick(2); }
    void Panel3Click() { PanelClick(3); }
    void Panel4Click() { PanelClick(4); }
    void Panel5Click() { PanelClick(5); }
    void Panel6Click() { PanelClick(6); }
    void Panel7Click() { PanelClick(7); }
    void Panel8Click() { PanelClick(8); }
    void Panel9Click() { PanelClick(9); }

    static int weight(int pin) { return 1 << (pin - kFirstPin); }

private:
    Port& port_;
    Indicators& indicators_;
};

} // namespace qor
