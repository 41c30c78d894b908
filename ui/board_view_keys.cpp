// The board window's keys and Tab's way through it.
#include "ui/board_view.h"

#include "ui/meter_panel.h"
#include "ui/report_head.h"
#include "ui/step_panel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace qor {

// The chain needs widgets of both the report's head and the meter, so nothing is linked until both
// exist. rows_built calls this after each rebuild to bring the new entries in.
void BoardView::order_tabs() {
    if (!head_ || !meter_)
        return;
    // The step, what to measure and the readings, the meter, what they say, the session's
    // files, then the report's head.
    QList<QWidget*> order{step_panel_->back_button(), step_panel_->next_button()};
    for (int i = 0; i < 6; ++i)
        order << step_panel_->jog_button(i);
    order << step_panel_->spindle() << jog_tick_ << other_ << list_;
    for (int row = 0; row < list_->rowCount(); ++row)
        if (QLineEdit* e = entry(row))
            order << e;
    order << meter_->take_button() << meter_->mute_box() << meter_->chooser_button() << suspects_
          << save_button() << open_button() << report_button() << repaired_ << head_->customer()
          << board_name() << head_->technician() << supply_box() << new_session_button()
          << head_->notes();
    // setTabOrder links one pair at a time, putting the second widget right after the first, so
    // the pairs must run from front to back. With two rows that have entries, the list holds 28
    // widgets and takes 27 calls.
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void BoardView::show_keys_help() {
    QMessageBox box(QMessageBox::NoIcon, title(), keys_help(), QMessageBox::Close, this);
    box.setTextFormat(Qt::RichText);
    box.exec();
}

// Does nothing while the box holds only its heading; other_points_shown disables it then.
void BoardView::choose_other_point() {
    if (!other_->isEnabled())
        return;
    other_->setFocus(Qt::ShortcutFocusReason);
    other_->showPopup();
}

void BoardView::build_actions() {
    // Every window shortcut of the key table, acting through key_action as the other keys do.
    for (const BoardKeys::Row& row : BoardKeys::table())
        for (const BoardKeys::Binding& b : row.keys) {
            // Only bindings without places become window-wide shortcuts. The others depend on
            // which widget has the key, which where() answers for the BoardKeys object made below.
            if (b.places != 0)
                continue;
            auto* a = new QAction(this);
            a->setShortcut(QKeySequence(b.key));
            a->setShortcutContext(Qt::WindowShortcut);
            addAction(a);
            // The action is captured by value, so the lambda doesn't depend on the loop's
            // references. The result of key_action is dropped, so a shortcut that fires here isn't
            // handed on to the focused widget.
            connect(a, &QAction::triggered, this,
                    [this, action = b.action] { key_action(action); });
            if (b.action == BoardKeys::Action::TakeProposal)
                take_proposal_ = a;
        }
    using A = BoardKeys::Action;
    save_button()->setToolTip(BoardKeys::tooltip(A::Save));
    open_button()->setToolTip(BoardKeys::tooltip(A::Open));
    report_button()->setToolTip(BoardKeys::tooltip(A::Report));
    repaired_->setToolTip(
        BoardKeys::tooltip(A::Repaired, QStringLiteral("найденные детали исправлены")));
    keys_ = new BoardKeys(*this, {[this](QObject* o) { return where(o); },
                                  [this](BoardKeys::Action a) { return key_action(a); }});
}

BoardKeys::Where BoardView::where(QObject* receiver) const {
    // A table's viewport is a widget of its own, so both it and the list itself count as the check
    // list.
    if (receiver == list_ || receiver == list_->viewport())
        return BoardKeys::Where::CheckList;
    // Entries are looked up before the general text fields, so a reading's entry is reported as
    // Entry even if it is also in text_fields_.
    for (int row = 0; row < list_->rowCount(); ++row)
        if (receiver == entry(row))
            return BoardKeys::Where::Entry;
    if (text_fields_.contains(receiver))
        return BoardKeys::Where::Text;
    return BoardKeys::Where::Other;
}

// True means the key is used up, false leaves it to the widget that has the focus.
bool BoardView::key_action(BoardKeys::Action action) {
    using A = BoardKeys::Action;
    switch (action) {
    // Space has three uses, tried in order. With "12" typed in an entry it stays a blank in the
    // text. Otherwise, if the row wants a value and the meter is open, it takes the steady
    // reading. Failing that, an empty entry keeps the key, and anywhere else it asks the bench to
    // jog.
    case A::Space: {
        // In a reading's entry, typed text is the entry's own, blanks included.
        QWidget* focus = QApplication::focusWidget();
        // Null unless the focus is in a reading's entry, so text in other fields, such as the
        // notes, doesn't count as typing here.
        const auto* typing =
            where(focus) == BoardKeys::Where::Entry ? qobject_cast<QLineEdit*>(focus) : nullptr;
        if (typing && !typing->text().isEmpty())
            return false;
        // A row that takes the meter's value, with a meter there to give it: the steady value,
        // or nothing while none is steady.
        if (meter_->wanted() != MeterPanel::Want::Nothing && meter_->meter().is_open()) {
            meter_->take_steady();
            return true;
        }
        if (typing)
            return false;
        return core_.act(BenchAction::Jog);
    }
    case A::Save:
        files_->file_clicked(FileAsk::Save);
        return true;
    case A::Open:
        files_->file_clicked(FileAsk::Open);
        return true;
    case A::Report:
        files_->file_clicked(FileAsk::Report);
        return true;
    case A::MainWindow:
        emit main_window_requested();
        return true;
    case A::TakeProposal:
        core_.take_proposal();
        return true;
    case A::OtherPoint:
        choose_other_point();
        return true;
    case A::Head:
        head_->customer()->setFocus(Qt::ShortcutFocusReason);
        return true;
    case A::Help:
        show_keys_help();
        return true;
    default:
        // The remaining actions go to the bench if they map to one of its own, and its answer
        // decides whether the key is used up. An action with no counterpart there does nothing but
        // still counts as used.
        if (const std::optional<BenchAction> bench_action = BoardKeys::bench_action(action))
            return core_.act(*bench_action);
        return true;
    }
}

} // namespace qor
