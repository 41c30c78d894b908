/*
 * Holds what the window knows of its board, port and poll, and answers each event with how much
 * the caller must redraw. Title and tooltip are built afresh from the fields at each call: a
 * failure message comes first, then the simulated board's note, then the missing port. The caller
 * therefore has to act on the returned value, since nothing here touches a widget.
 */
#include "status/window_status.h"

#include "board/faults.h"

#include <QStringList>

namespace qor {

WindowStatus::Change WindowStatus::set_simulated(const QString& why) {
    simulated_ = why;
    // While the box is marked its message fills the place of the reason in both texts, so a new
    // reason would not be seen.
    return marked() ? Change::None : Change::Shown;
}

WindowStatus::Change WindowStatus::set_fault(const QString& fault) {
    if (fault == fault_)
        return Change::None;
    fault_ = fault;
    return Change::Shown;
}

WindowStatus::Change WindowStatus::tick_ended(const QString& failure) {
    if (failure == tick_error_)
        return Change::None;
    // Taken before tick_error_ is overwritten, because marked() reads it; it tells a first failure
    // from a changed message.
    const bool was_marked = marked();
    tick_error_ = failure;
    if (failure.isEmpty())
        return Change::Cleared;
    return was_marked ? Change::Remarked : Change::Marked;
}

WindowStatus::Change WindowStatus::set_ports(const QList<PortEntry>& ports) {
    if (ports == ports_)
        return Change::None;
    ports_ = ports;
    return Change::Shown;
}

WindowStatus::Change WindowStatus::box_changed(const QString& failure, std::optional<int> address,
                                               bool answers) {
    // Empty both for text that is no address and for an address where a port answers.
    const std::optional<int> no_port_at = address && !answers ? address : std::nullopt;
    const bool moved = no_port_at != no_port_at_;
    no_port_at_ = no_port_at;
    const Change change = tick_ended(failure);
    // A change of the mark already redraws both texts, so it wins. Going from an answering 888 to
    // a silent 889 with no mark leaves tick_ended() at None, and the move alone gives Shown.
    return change == Change::None && moved ? Change::Shown : change;
}

namespace {

QString hex(int address) {
    return QStringLiteral("0x") + QString::number(static_cast<unsigned>(address), 16).toUpper();
}

} // namespace

QString WindowStatus::port_line(const PortEntry& port) {
    return port.name + QStringLiteral(" — ") + hex(port.base) + QStringLiteral(" — ") +
           QString::number(port.base);
}

QString WindowStatus::no_port() const {
    if (!no_port_at_)
        return {};
    QStringList bases;
    for (const PortEntry& port : ports_)
        bases << QString::number(port.base);
    return QStringLiteral("нет порта по адресу ") + hex(*no_port_at_) +
           (bases.isEmpty() ? QStringLiteral("; параллельных портов не найдено")
                            : QStringLiteral("; порты: ") + bases.join(QStringLiteral(", ")));
}

// Nothing shows the poll's result while the window is minimized; on restore the panels are
// brought up to date at once, before a click can act on what they showed before.
WindowStatus::Poll WindowStatus::window_state_changed(bool minimized, bool poll_running) {
    if (minimized && poll_running) {
        // Remembered only if the poll was running, so that restoring the window does not start one
        // that was already stopped.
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
    const QString note = marked()                ? tick_error_
                         : !simulated_.isEmpty() ? simulated_note()
                                                 : no_port();
    QString title = caption();
    // Added before the note and whatever the note is, so a failed tick cannot hide the fault.
    if (!fault_.isEmpty())
        title += (board::several_faults(fault_.toStdString())
                      ? QStringLiteral(" — учебные неисправности ")
                      : QStringLiteral(" — учебная неисправность ")) +
                 fault_;
    return note.isEmpty() ? title : title + QStringLiteral(" — ") + note;
}

QString WindowStatus::tooltip() const {
    QString text = marked() ? tick_error_ : !simulated_.isEmpty() ? simulated_ : no_port();
    if (ports_.isEmpty())
        return text;
    if (!text.isEmpty())
        text += QStringLiteral("\n");
    text += QStringLiteral("Параллельные порты (правая кнопка мыши — выбрать):");
    for (const PortEntry& port : ports_)
        text += QStringLiteral("\n") + port_line(port);
    return text;
}

} // namespace qor
