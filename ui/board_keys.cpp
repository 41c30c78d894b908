/*
 * Turns key presses in one window into actions by looking them up in a single static table, and
 * builds the texts that describe those keys from the same rows. A press reaches eventFilter
 * through a filter on the application; handlers_.where names the place of the receiving widget,
 * action() searches the table for that place, and handlers_.act carries the result out or declines
 * it. Bindings with no places are skipped on that path and serve shortcut(), from which the
 * window's own shortcuts can be made. The lookups and text builders are static and share nothing
 * but the table, so they work without a BoardKeys object.
 */
#include "ui/board_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace qor {

namespace {

using A = BoardKeys::Action;
using W = BoardKeys::Where;

// One bit per place, from the enumerator's position: Entry 1, CheckList 2, Text 4, Other 8.
constexpr unsigned at(W where) {
    return 1u << unsigned(where);
}
// All four bits, 15. A place added to Where has to be added here too, or the keys meant for
// everywhere do nothing in it.
constexpr unsigned kAnywhere = at(W::Entry) | at(W::CheckList) | at(W::Text) | at(W::Other);
// 11, which is 15 without Text's 4: in a text field + and * match no binding and are typed as
// characters.
constexpr unsigned kNotText = at(W::Entry) | at(W::CheckList) | at(W::Other);

QKeyCombination key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    return QKeyCombination(mods, k);
}

} // namespace

// Built at the first call and kept until the program ends, so references to its rows stay valid.
// Row order counts: it is the order of the help, the hint and the README table, and both lookups
// take the first binding that fits.
const std::vector<BoardKeys::Row>& BoardKeys::table() {
    static const std::vector<Row> rows{
        {{{A::AsExpected, key(Qt::Key_Plus), "+", kNotText},
          {A::NotSo, key(Qt::Key_Asterisk), "*", kNotText}},
         "«+» / «*»",
         "строка как ожидалось / не так, затем следующая строка",
         "как ожидалось / не так",
         "`+` / `*` (keypad or Shift)",
         "the selected row as expected / not as expected, then the next row"},
        // An entry's own Enter ends the reading first; the window moves on after it.
        {{{A::Enter, key(Qt::Key_Return), "", at(W::CheckList)},
          {A::Enter, key(Qt::Key_Enter), "", at(W::CheckList)}},
         "Enter",
         "следующая строка, после последней — следующий шаг; в строке, куда привел Ctrl+N, "
         "после показания — следующая точка поиска, как Ctrl+N",
         "дальше",
         "Enter",
         "the next row; after the step's last row, the next step. In the row Ctrl+N went to, "
         "once it holds a reading: the guide's next point, as Ctrl+N"},
        {{{A::RowUp, key(Qt::Key_Up), "", at(W::Entry)},
          {A::RowDown, key(Qt::Key_Down), "", at(W::Entry)}},
         "↑ / ↓ (в поле показания)",
         "строка выше / ниже",
         nullptr,
         "Up / Down (in an entry)",
         "the row above / below"},
        {{{A::Back, key(Qt::Key_PageUp), "", kAnywhere},
          {A::Next, key(Qt::Key_PageDown), "", kAnywhere}},
         "PgUp / PgDn",
         "шаг назад / вперед, как «Назад» и «Далее»",
         nullptr,
         "Page Up / Page Down",
         "the step before / after, as Back and Next"},
        {{{A::Space, key(Qt::Key_Space), "", at(W::CheckList) | at(W::Entry)}},
         "пробел",
         "взять показание прибора; на шаге 15 — повернуть мотор строки",
         nullptr,
         "Space (on the list or an empty entry)",
         "take the meter's steady value; at step 15, turn the selected row's motor"},
        {{{A::Stop, key(Qt::Key_Escape), "", kAnywhere}},
         "Esc",
         "остановить мотор",
         nullptr,
         "Esc",
         "stop the motor"},
        {{{A::TakeProposal, key(Qt::Key_N, Qt::ControlModifier)}},
         "Ctrl+N",
         "точка, которую поиск неисправности предлагает измерить дальше",
         "точка, которую предлагает поиск",
         "Ctrl+N",
         "take the point the fault finder proposes next: its step, its row (given one if need "
         "be)"},
        {{{A::Repaired, key(Qt::Key_R, Qt::ControlModifier)}},
         "Ctrl+R",
         "«Исправлено»: найденные детали исправлены, поиск идет дальше",
         nullptr,
         "Ctrl+R",
         "\"Исправлено\": the parts the guide found were repaired; the guide then confirms the "
         "repair and goes on"},
        {{{A::OtherPoint, key(Qt::Key_T, Qt::ControlModifier)}},
         "Ctrl+T",
         "другая точка шага",
         nullptr,
         "Ctrl+T",
         "\"Другая точка…\": give a point the step decides but does not name a row"},
        {{{A::Head, key(Qt::Key_H, Qt::ControlModifier)}},
         "Ctrl+H",
         "заголовок отчёта: заказчик, плата, проверил, заметки",
         nullptr,
         "Ctrl+H",
         "the report's head: customer, board, technician, notes (under the drawing)"},
        {{{A::Save, key(Qt::Key_S, Qt::ControlModifier)},
          {A::Open, key(Qt::Key_O, Qt::ControlModifier)},
          {A::Report, key(Qt::Key_P, Qt::ControlModifier)}},
         "Ctrl+S / Ctrl+O / Ctrl+P",
         "сохранить / открыть сеанс / отчёт",
         nullptr,
         "Ctrl+S / Ctrl+O / Ctrl+P",
         "\"Сохранить…\" / \"Открыть…\" / \"Отчёт…\""},
        {{{A::MainWindow, key(Qt::Key_B, Qt::ControlModifier)}},
         "Ctrl+B",
         "главное окно",
         nullptr,
         "Ctrl+B",
         "the main window"},
        // Qt's own: listed for the help only.
        {{},
         "Tab / Shift+Tab",
         "следующее / предыдущее поле окна",
         nullptr,
         "Tab / Shift+Tab",
         "the window's controls in turn: step bar, check list and its entries, meter, files, "
         "report's head"},
        {{{A::Help, key(Qt::Key_F1)}},
         "F1",
         "эта справка",
         "все клавиши",
         "F1",
         "every key, in a box of its own"},
    };
    return rows;
}

// Finds the first binding that acts in this place and fits the key. The place is tested before the
// key, so one key may mean different things in different places.
BoardKeys::Action BoardKeys::action(const QKeyEvent& event, Where where) {
    // Qt marks keypad keys with a modifier of their own; left in, it would make keypad Enter or +
    // fail the comparisons with NoModifier below.
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    const QString text = event.text();
    for (const Row& row : table())
        for (const Binding& b : row.keys) {
            // A binding with places 0 fails here for every place, which leaves the whole window's
            // shortcuts, such as Ctrl+N, to Qt's shortcut handling.
            if (!(b.places & at(where)))
                continue;
            if (*b.text) {
                // The characters, whichever key and layout gives them: + and * sit on the
                // keypad and, with Shift, on the main block of both the Latin and the Cyrillic
                // layout.
                if ((mods == Qt::NoModifier || mods == Qt::ShiftModifier) &&
                    (text == QLatin1String(b.text) || event.key() == b.key.key()))
                    return b.action;
            } else if (mods == Qt::NoModifier && event.key() == b.key.key()) {
                // Without a character the match is exact: Page Up acts, while Shift+Page Up or
                // Ctrl+Page Up stays with the widget.
                return b.action;
            }
        }
    return Action::None;
}

// The first binding of the action wins, so Enter gives Return and not the keypad's key. Places are
// not looked at; an action without a binding, such as None, gives an empty sequence.
QKeySequence BoardKeys::shortcut(Action action) {
    for (const Row& row : table())
        for (const Binding& b : row.keys)
            if (b.action == action)
                return QKeySequence(b.key);
    return {};
}

// For Save, "Ctrl+S" alone, or "Ctrl+S — " and the given text; NativeText spells the keys as the
// platform does.
QString BoardKeys::tooltip(Action action, const QString& what) {
    const QString keys = shortcut(action).toString(QKeySequence::NativeText);
    return what.isEmpty() ? keys : keys + QStringLiteral(" — ") + what;
}

std::optional<BenchAction> BoardKeys::bench_action(Action action) {
    switch (action) {
    case A::Back:
        return BenchAction::Back;
    case A::Next:
        return BenchAction::Next;
    case A::Stop:
        return BenchAction::Stop;
    case A::AsExpected:
        return BenchAction::AsExpected;
    case A::NotSo:
        return BenchAction::NotSo;
    case A::Enter:
        return BenchAction::Enter;
    case A::RowUp:
        return BenchAction::RowUp;
    case A::RowDown:
        return BenchAction::RowDown;
    case A::Space:
        // The one pair whose names differ.
        return BenchAction::Jog;
    case A::Repaired:
        return BenchAction::Repaired;
    // An action without a case ends here silently, the compiler giving no hint of it: a new bench
    // action needs its own case above.
    default:
        return std::nullopt;
    }
}

// The result is rich text, so names and descriptions are escaped: a < or & in the table would
// otherwise be read as markup.
QString BoardKeys::help() {
    QString rows;
    for (const Row& row : table())
        rows += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>")
                    .arg(QString::fromUtf8(row.name).toHtmlEscaped(),
                         QString::fromUtf8(row.help).toHtmlEscaped());
    return QStringLiteral("<table cellspacing=\"4\">%1</table>").arg(rows);
}

// A null hint keeps its row out of the line; the others are joined as "name — hint", separated by
// commas.
QString BoardKeys::hint() {
    QStringList parts;
    for (const Row& row : table())
        if (row.hint)
            parts << QString::fromUtf8(row.name) + QStringLiteral(" — ") +
                         QString::fromUtf8(row.hint);
    return QStringLiteral("Клавиши: ") + parts.join(QStringLiteral(", "));
}

// The texts go in unescaped, so backticks work as Markdown, and a | in one of them would split its
// cell.
QString BoardKeys::readme_table() {
    QString out = QStringLiteral("| key | does |\n| --- | --- |\n");
    for (const Row& row : table())
        out += QStringLiteral("| %1 | %2 |\n")
                   .arg(QString::fromUtf8(row.readme_name), QString::fromUtf8(row.readme));
    return out;
}

// The window is the QObject parent and deletes this object with itself. Both handlers must be set,
// since they are called without a check for empty ones.
BoardKeys::BoardKeys(QWidget& window, Handlers handlers)
    : QObject(&window), window_(window), handlers_(std::move(handlers)) {
    qApp->installEventFilter(this);
}

BoardKeys::~BoardKeys() {
    // Uses qApp, so the window has to be destroyed while the application object still exists.
    qApp->removeEventFilter(this);
}

// Runs before the receiver sees the event; true ends the event here. A press that a widget ignores
// is offered to its parent and passes through here again with that parent as watched. That is how
// Enter in an entry, unmatched at first, can match once it reaches the list.
bool BoardKeys::eventFilter(QObject* watched, QEvent* event) {
    // Cheap for every other event: the type is looked at first.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    // A dialog opened over the window is a window of its own, so its keys are left alone.
    if (widget->window() != &window_)
        return false;
    const Action a = action(*static_cast<QKeyEvent*>(event), handlers_.where(watched));
    // The handler is not called for None, and its false lets the widget have the key as if nothing
    // had matched.
    return a != Action::None && handlers_.act(a);
}

} // namespace qor
