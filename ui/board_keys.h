#pragma once

#include "workbench/workbench.h"

#include <QKeySequence>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;
class QWidget;

namespace qor {

// The board window's keys, all in one table (board_keys.cpp): it makes the window's shortcuts,
// the dispatch of the keys that act wherever the focus is, the buttons' tooltips, the hint
// under the list, F1's help and the README's table of keys. None of the keys that act while a
// reading is typed is a character a reading needs (digits, comma, dot, minus); the text fields
// of the report's head take + and * as text. A new key is its Action, its row in the table and
// what it does in BoardView::key_action (a bench rule: its BenchAction, in Workbench::act).
class BoardKeys : public QObject {
    Q_OBJECT
public:
    enum class Where { Entry, CheckList, Text, Other };
    enum class Action {
        None,
        Back,
        Next,
        AsExpected,
        NotSo,
        Enter,
        RowUp,
        RowDown,
        Space,
        Stop,
        TakeProposal,
        Repaired,
        OtherPoint,
        Head,
        Save,
        Open,
        Report,
        MainWindow,
        Help,
    };

    // One key of the table: the action it gives and where.
    struct Binding {
        Action action;
        QKeyCombination key;
        // A character that gives the action whichever key and layout types it ("+"), with or
        // without Shift; empty for none.
        const char* text = "";
        // The places where it acts (bits of 1 << Where); 0: a shortcut of the whole window.
        unsigned places = 0;
    };
    // A row of the help: its keys, what they do in F1's words, in the hint line's (none: not
    // there) and in the README's.
    struct Row {
        std::vector<Binding> keys;
        const char* name;
        const char* help;
        const char* hint;
        const char* readme_name;
        const char* readme;
    };
    static const std::vector<Row>& table();

    // What a key pressed in a place of the window does; None leaves it to the widget.
    static Action action(const QKeyEvent& key, Where where);
    // A window shortcut's key, and a control's tooltip naming it (after `what`, if given).
    static QKeySequence shortcut(Action action);
    static QString tooltip(Action action, const QString& what = {});
    // The bench's own operation for a key, if it is one.
    static std::optional<BenchAction> bench_action(Action action);
    // F1's box, the hint line, and the README's table (Markdown).
    static QString help();
    static QString hint();
    static QString readme_table();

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
