#pragma once

#include <QObject>

#include <functional>

class QKeyEvent;
class QWidget;

namespace qor {

// The board window's keys, wherever its focus is. None of them is a character a reading needs
// (digits, comma, dot, minus), so they act even while a reading is being typed:
//   Page Up / Page Down   the step before / after, as Back and Next
//   +                     the selected row as expected ("как ожидалось")
//   *                     the selected row not as expected ("не так")
//   Enter                 on the check list: the next row; on the last row the next step
//   Up / Down             in a reading's entry: the row above / below
//   Space                 on the check list, or in a reading's entry with nothing typed: take
//                         the meter's steady value for the selected row, or at the jog step
//                         turn the row's motor; the window says whether it took the key
//   Escape                stop a running jog
// Text fields of the report's head take + and * as text.
class BoardKeys : public QObject {
    Q_OBJECT
public:
    enum class Where { Entry, CheckList, Text, Other };
    enum class Action { None, Back, Next, AsExpected, NotSo, Enter, RowUp, RowDown, Space, Stop };

    // What a key pressed in a place of the window does; None leaves it to the widget.
    static Action action(const QKeyEvent& key, Where where);

    struct Handlers {
        std::function<Where(QObject* receiver)> where; // the place a receiver is in
        // False leaves the key to the widget after all.
        std::function<bool(Action)> act;
    };
    // Watches the key presses of window's widgets (an application-wide filter, as Page Up
    // must work in every child, those made later included).
    BoardKeys(QWidget& window, Handlers handlers);
    ~BoardKeys() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    Handlers handlers_;
};

} // namespace qor
