#include "status/window_status.h"

namespace qor {

WindowStatus::Change WindowStatus::set_simulated(const QString& why) {
    simulated_ = why;
    return marked() ? Change::None : Change::Shown;
}

WindowStatus::Change WindowStatus::tick_ended(const QString& failure) {
    if (failure == tick_error_)
        return Change::None;
    const bool was_marked = marked();
    tick_error_ = failure;
    if (failure.isEmpty())
        return Change::Cleared;
    return was_marked ? Change::Remarked : Change::Marked;
}

// Nothing shows the poll's result while the window is minimized; on restore the panels are
// brought up to date at once, before a click can act on what they showed before.
WindowStatus::Poll WindowStatus::window_state_changed(bool minimized, bool poll_running) {
    if (minimized && poll_running) {
        poll_paused_ = true;
        return Poll::Stop;
    }
    if (!minimized && poll_paused_) {
        poll_paused_ = false;
        return Poll::PollNowAndStart;
    }
    return Poll::Keep;
}

QString WindowStatus::title() const {
    if (marked())
        return caption() + QStringLiteral(" — ") + tick_error_;
    return simulated_.isEmpty() ? caption() : caption() + QStringLiteral(" — ") + simulated_note();
}

QString WindowStatus::tooltip() const {
    return marked() ? tick_error_ : simulated_;
}

} // namespace qor
