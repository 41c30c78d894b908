#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace qor {

// What the main window tells about where its bytes go, without a widget: the title, the port
// box's tooltip and red mark, and whether the poll is paused while the window is minimized.
// A failed timer tick marks the port box with its message, which takes the title's place
// until a tick succeeds or the box is retyped; on the simulated board the title carries a
// note and the tooltip the reason at length. An address where no port answers is named in
// the title with the machine's ports, and the tooltip lists those ports in every state.
class WindowStatus {
public:
    // What the window has to redo after an event.
    enum class Change {
        None,     // nothing shown changed
        Shown,    // title and tooltip
        Marked,   // the port box was marked just now: mark, title, tooltip, and pop the tooltip
        Remarked, // marked with another message: mark, title, tooltip
        Cleared,  // the mark is gone: unmark, title, tooltip, and hide a popped tooltip
    };
    // A parallel port of the machine, as the port box's list shows it.
    struct PortEntry {
        QString name; // "parport0"
        int base;     // its data register, the number to type in the box
        bool operator==(const PortEntry&) const = default;
    };
    // What the poll has to do after the window's state changed.
    enum class Poll { Keep, Stop, PollNowAndStart };

    // The bytes go to the simulated board, for the reason given; empty: a real port.
    Change set_simulated(const QString& why);
    // The simulated board carries this training fault ("VT7@open"); the title names it in
    // every state, so that nothing measured on it passes for a real board. Empty: none.
    Change set_fault(const QString& fault);
    const QString& fault() const { return fault_; }
    // A timer tick ended with this failure message; empty: it succeeded.
    Change tick_ended(const QString& failure);
    // The machine's parallel ports.
    Change set_ports(const QList<PortEntry>& ports);
    // The port box's text changed: it is no address (the reason in failure, which marks the
    // box), or an address where a port answers or not. Whatever a tick said of the old text
    // no longer holds.
    Change box_changed(const QString& failure, std::optional<int> address, bool answers);
    // The window was minimized or restored, with the poll running or not.
    Poll window_state_changed(bool minimized, bool poll_running);

    QString title() const;
    QString tooltip() const;
    bool marked() const { return !tick_error_.isEmpty(); }
    const QList<PortEntry>& ports() const { return ports_; }
    // "parport0 — 0x378 — 888": the name, the address in hex and as it is typed in the box.
    static QString port_line(const PortEntry& port);
    // While the box holds an address where no port answers, what the title says of it;
    // empty otherwise.
    QString no_port() const;
    // The message of the last failed tick while the port box is marked; empty otherwise.
    const QString& tick_error() const { return tick_error_; }

    static QString caption() { return QStringLiteral("test-qor-cnc"); }
    // The title's note while the program drives the simulated board.
    static QString simulated_note() { return QStringLiteral("плата не подключена (имитация)"); }

private:
    QString tick_error_;
    QString simulated_;
    QString fault_;
    QList<PortEntry> ports_;
    std::optional<int> no_port_at_; // the box's address, where no port answers
    bool poll_paused_ = false;      // the poll was stopped because the window was minimized
};

} // namespace qor
