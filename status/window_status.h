#pragma once

#include <QString>

namespace qor {

// What the main window tells about where its bytes go, without a widget: the title, the port
// box's tooltip and red mark, and whether the poll is paused while the window is minimized.
// A failed timer tick marks the port box with its message, which takes the title's place
// until a tick succeeds; on the simulated board the title carries a note and the tooltip the
// reason at length.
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
    // What the poll has to do after the window's state changed.
    enum class Poll { Keep, Stop, PollNowAndStart };

    // The bytes go to the simulated board, for the reason given; empty: a real port.
    Change set_simulated(const QString& why);
    // A timer tick ended with this failure message; empty: it succeeded.
    Change tick_ended(const QString& failure);
    // The window was minimized or restored, with the poll running or not.
    Poll window_state_changed(bool minimized, bool poll_running);

    QString title() const;
    QString tooltip() const;
    bool marked() const { return !tick_error_.isEmpty(); }
    // The message of the last failed tick while the port box is marked; empty otherwise.
    const QString& tick_error() const { return tick_error_; }

    static QString caption() { return QStringLiteral("test-qor-cnc"); }
    // The title's note while the program drives the simulated board.
    static QString simulated_note() { return QStringLiteral("плата не подключена (имитация)"); }

private:
    QString tick_error_;
    QString simulated_;
    bool poll_paused_ = false; // the poll was stopped because the window was minimized
};

} // namespace qor
