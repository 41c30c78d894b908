// What the bench says changed, shown in the board window's widgets.
#include "ui/board_view.h"

#include "board/board_model.h"
#include "board/nets.h"
#include "ui/frame_painter.h"
#include "ui/meter_panel.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <utility>

namespace qor {

namespace {
QString qs(const std::string& s) {
    return QString::fromStdString(s);
}
} // namespace

// Order matters here. Resetting live_row_ after the rebuild makes meter_follows_row treat the
// selected row as new: if row 2 was live before and is current again, the early return there would
// otherwise leave the rebuilt entry without the meter's value. The tab chain comes last, so that
// it takes in the entries of the new rows.
void BoardView::rows_built() {
    step_title_->setText(qs(core_.title()));
    other_points_shown();
    list_->build();
    live_row_ = -1;
    meter_follows_row();
    order_tabs();
}

void BoardView::other_points_shown() {
    // Clearing and refilling move the combo's current index; with its signals blocked, that
    // doesn't pass for a choice by the person.
    const QSignalBlocker quiet(other_);
    other_->clear();
    other_->addItem(QStringLiteral("Другая точка…"));
    for (const auto& [id, line] : core_.other_points())
        other_->addItem(qs(line), qs(id));
    // Item 0 is the heading, so a count of 1 means there is no point to offer. choose_other_point
    // relies on this disabled state.
    other_->setEnabled(other_->count() > 1);
    other_->view()->setMinimumWidth(other_->view()->sizeHintForColumn(0) + 24);
}

void BoardView::texts_changed() {
    list_->show_texts();
}

void BoardView::settings_changed() {
    files_->show_settings();
}

void BoardView::verdicts_changed() {
    overlay_.rings.clear();
    for (int row = 0; row < core_.rows(); ++row)
        overlay_.rings.push_back({board::at(*row_point(row).node), core_.row_mark(row)});
    list_->show_verdicts(live_row_);
    const int row = core_.selected();
    // Cleared first, so that with no row selected no signal path stays lit.
    overlay_.path.clear();
    if (row >= 0 && row < core_.rows())
        overlay_.path = board::signal_path(row_point(row).id());
    const QString text = qs(core_.suspects_text());
    // setPlainText puts the cursor and the scroll position back to the start, so an unchanged text
    // is left alone and the reader keeps their place.
    if (suspects_->toPlainText() != text)
        suspects_->setPlainText(text);
    summary_->setText(qs(core_.summary_text()));
    repaired_->setEnabled(core_.can_repair());
}

void BoardView::select(int row, Workbench::Select how) {
    switch (how) {
    case Workbench::Select::Quiet: {
        // What the selection shows is shown once, with the reading.
        {
            // With the list's signals blocked, no handler hears of the new current cell, so the
            // meter is moved to the row by the direct call below.
            const QSignalBlocker quiet(list_);
            list_->setCurrentCell(row, CheckList::kEntryColumn);
        }
        meter_follows_row();
        break;
    }
    case Workbench::Select::Shown:
        list_->setCurrentCell(row, CheckList::kEntryColumn);
        break;
    case Workbench::Select::Focus:
        // Without a row the current cell stays as it is and only the keyboard focus moves to the
        // list.
        if (row < 0) {
            list_->setFocus();
            return;
        }
        list_->setCurrentCell(row, CheckList::kEntryColumn);
        // A disabled entry can't take the focus, so the list gets it instead. In an enabled one
        // the old text is selected, and typing replaces it.
        if (QLineEdit* e = entry(row); e && e->isEnabled()) {
            e->setFocus();
            e->selectAll();
        } else {
            list_->setFocus();
        }
        break;
    }
}

void BoardView::meter_changed() {
    meter_follows_row();
}

void BoardView::entry_cleared(int row) {
    if (QLineEdit* e = entry(row))
        e->clear();
}

void BoardView::step_wanted(bool next) {
    if (next)
        emit next_requested();
    else
        emit back_requested();
}

void BoardView::stop_wanted() {
    emit stop_requested();
}

void BoardView::jog_wanted(Axis axis, Direction direction) {
    emit jog_requested(axis, direction);
}

void BoardView::heard(bool expected) {
    meter_->play(expected);
}

void BoardView::redraw() {
    if (painter_)
        painter_->redraw_soon();
}

void BoardView::meter_follows_row() {
    const int row = list_->currentRow();
    // Set on every call, before the row is compared, because what the bench wants from the meter
    // can change while the selection stays on the same row.
    switch (core_.meter_wants()) {
    case Workbench::Wants::Nothing:
        meter_->set_wanted(MeterPanel::Want::Nothing);
        break;
    case Workbench::Wants::Volts:
        meter_->set_wanted(MeterPanel::Want::Volts);
        break;
    case Workbench::Wants::Ohms:
        meter_->set_wanted(MeterPanel::Want::Ohms);
        break;
    }
    if (row == live_row_)
        return;
    // Going from row 2 to row 5, entry 2 gets its kept text back and entry 5 takes over the live
    // value. The old index is checked against the row count before its entry is touched.
    const int old = std::exchange(live_row_, row);
    if (QLineEdit* e = old >= 0 && old < list_->rowCount() ? entry(old) : nullptr)
        e->setPlaceholderText(qs(core_.kept_text(old)));
    show_live(meter_->live_text());
}

void BoardView::show_live(const QString& text) {
    if (live_row_ < 0 || live_row_ >= list_->rowCount())
        return;
    QLineEdit* e = entry(live_row_);
    if (!e)
        return;
    // The live value is only a placeholder, so typed text covers it and is never overwritten. With
    // no live text the row's kept text shows again.
    const QString shown = text.isEmpty() ? qs(core_.kept_text(live_row_)) : text;
    if (e->placeholderText() != shown)
        e->setPlaceholderText(shown);
}

} // namespace qor
