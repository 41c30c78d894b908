#include "ui/board_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace qor {

BoardKeys::Action BoardKeys::action(const QKeyEvent& key, Where where) {
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    const QString text = key.text();
    if (mods == Qt::NoModifier || mods == Qt::ShiftModifier) {
        // The characters, whichever key and layout gives them: + and * sit on the keypad and,
        // with Shift, on the main block of both the Latin and the Cyrillic layout.
        if (where != Where::Text && (text == QLatin1String("+") || key.key() == Qt::Key_Plus))
            return Action::AsExpected;
        if (where != Where::Text && (text == QLatin1String("*") || key.key() == Qt::Key_Asterisk))
            return Action::NotSo;
    }
    if (mods != Qt::NoModifier)
        return Action::None;
    switch (key.key()) {
    case Qt::Key_PageUp:
        return Action::Back;
    case Qt::Key_PageDown:
        return Action::Next;
    case Qt::Key_Escape:
        return Action::Stop;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // An entry's own Enter ends the reading first; the window moves on after it.
        return where == Where::CheckList ? Action::Enter : Action::None;
    case Qt::Key_Up:
        return where == Where::Entry ? Action::RowUp : Action::None;
    case Qt::Key_Down:
        return where == Where::Entry ? Action::RowDown : Action::None;
    case Qt::Key_Space:
        return where == Where::CheckList || where == Where::Entry ? Action::Space : Action::None;
    default:
        return Action::None;
    }
}

BoardKeys::BoardKeys(QWidget& window, Handlers handlers)
    : QObject(&window), window_(window), handlers_(std::move(handlers)) {
    qApp->installEventFilter(this);
}

BoardKeys::~BoardKeys() {
    qApp->removeEventFilter(this);
}

bool BoardKeys::eventFilter(QObject* watched, QEvent* event) {
    // Cheap for every other event: the type is looked at first.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != &window_)
        return false;
    const Action a = action(*static_cast<QKeyEvent*>(event), handlers_.where(watched));
    return a != Action::None && handlers_.act(a);
}

} // namespace qor
