#include "ui/check_list.h"

#include "board/mark_art.h"
#include "ui/widgets.h"
#include "workbench/workbench.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>

#include <map>

namespace qor {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// The mark beside a verdict in the list, drawn as on the board.
QIcon mark_icon(board::MarkKind kind) {
    static std::map<board::MarkKind, QIcon> icons;
    auto it = icons.find(kind);
    if (it == icons.end()) {
        QPixmap pixmap(18, 18);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        board::paint_mark(p, QPointF(9, 9), kind, 6);
        it = icons.emplace(kind, QIcon(pixmap)).first;
    }
    return it->second;
}

} // namespace

CheckList::CheckList(const Workbench& bench, QWidget* parent)
    : QTableWidget(0, 5, parent), bench_(bench) {
    setHorizontalHeaderLabels({QStringLiteral("точка / ожидается"), QStringLiteral("ожидается"),
                               QStringLiteral("показание, В"), QString(),
                               QStringLiteral("вердикт")});
    verticalHeader()->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the list for the window's next control; the arrows move between rows.
    setTabKeyNavigation(false);
    // Every row two lines high, whatever the columns' widths: a row's height that followed its
    // wrapped text would move the scroll bar, whose width moves the text's wrapping again.
    setWordWrap(false);
    setTextElideMode(Qt::ElideMiddle);
    // Narrow enough to stand beside the drawing on a 1024 px screen: what is expected goes
    // under the point's short name.
    QHeaderView* columns = horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Fixed);
    columns->setSectionResizeMode(kNameColumn, QHeaderView::Stretch);
    columns->setSectionResizeMode(kVerdictColumn, QHeaderView::ResizeToContents);
    setColumnHidden(kExpectedColumn, true);
    setColumnWidth(kEntryColumn,
                   fontMetrics().horizontalAdvance(horizontalHeaderItem(kEntryColumn)->text()) +
                       14);
    setColumnWidth(kButtonsColumn, 58);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(2 * fontMetrics().lineSpacing() + 8);
}

void CheckList::build() {
    // The rows are made whole before the selection may speak of them.
    const QSignalBlocker quiet(this);
    remove_rows(*this);
    setRowCount(bench_.rows());
    for (int row = 0; row < bench_.rows(); ++row) {
        auto* name = new QTableWidgetItem(qs(bench_.row_name(row)));
        name->setToolTip(qs(bench_.row_tip(row)));
        setItem(row, kNameColumn, name);
        setItem(row, kExpectedColumn, new QTableWidgetItem(qs(bench_.row_expected(row))));
        setItem(row, kVerdictColumn, new QTableWidgetItem);
        auto* entry = new QLineEdit;
        entry->setEnabled(bench_.takes_volts(row));
        entry->setText(qs(bench_.row_text(row)));
        // A row's widgets go with the next step's list only at the next turn of the event
        // loop; until then what reaches them names the step they were made for.
        const int step = bench_.step();
        connect(entry, &QLineEdit::textEdited, this,
                [this, step, row](const QString& text) { emit typed(step, row, text); });
        connect(entry, &QLineEdit::returnPressed, this,
                [this, step, row] { emit entered(step, row); });
        setCellWidget(row, kEntryColumn, entry);
        auto* buttons = new QWidget;
        auto* box = new QHBoxLayout(buttons);
        box->setContentsMargins(2, 0, 2, 0);
        // Narrow, so that the list fits beside the drawing on a small screen; the keys say the
        // same, and the tooltips name them.
        auto* yes = new QPushButton(QStringLiteral("✓"));
        auto* no = new QPushButton(QStringLiteral("✗"));
        yes->setToolTip(QStringLiteral("как ожидалось (клавиша +)"));
        no->setToolTip(QStringLiteral("не так (клавиша *)"));
        for (QPushButton* b : {yes, no}) {
            b->setFixedWidth(26);
            b->setFocusPolicy(Qt::NoFocus);
        }
        box->addWidget(yes);
        box->addWidget(no);
        connect(yes, &QPushButton::clicked, this,
                [this, step, row] { emit given(step, row, true); });
        connect(no, &QPushButton::clicked, this,
                [this, step, row] { emit given(step, row, false); });
        setCellWidget(row, kButtonsColumn, buttons);
    }
}

void CheckList::show_texts() {
    for (int row = 0; row < rowCount() && row < bench_.rows(); ++row) {
        if (QTableWidgetItem* it = item(row, kExpectedColumn))
            it->setText(qs(bench_.row_expected(row)));
        if (QTableWidgetItem* it = item(row, kNameColumn)) {
            it->setText(qs(bench_.row_name(row)));
            it->setToolTip(qs(bench_.row_tip(row)));
        }
    }
}

void CheckList::show_verdicts(int live_row) {
    bool retexted = false;
    for (int row = 0; row < rowCount() && row < bench_.rows(); ++row) {
        QTableWidgetItem* it = item(row, kVerdictColumn);
        if (!it)
            continue;
        const QString text = qs(bench_.row_verdict(row));
        if (it->text() != text) {
            const board::MarkKind mark = bench_.row_mark(row);
            it->setText(text);
            it->setForeground(board::mark_colour(mark));
            it->setIcon(mark_icon(mark));
            retexted = true;
        }
        if (row != live_row)
            if (QLineEdit* e = entry(row); e && e->placeholderText() != qs(bench_.kept_text(row)))
                e->setPlaceholderText(qs(bench_.kept_text(row)));
    }
    // The verdicts are read whole; the point's name wraps instead. Measuring them costs a
    // text layout each, so only when one changed.
    if (retexted)
        resizeColumnToContents(kVerdictColumn);
}

QLineEdit* CheckList::entry(int row) const {
    return qobject_cast<QLineEdit*>(cellWidget(row, kEntryColumn));
}

QPushButton* CheckList::as_expected_button(int row) const {
    QWidget* cell = cellWidget(row, kButtonsColumn);
    return cell ? qobject_cast<QPushButton*>(cell->layout()->itemAt(0)->widget()) : nullptr;
}

QPushButton* CheckList::not_so_button(int row) const {
    QWidget* cell = cellWidget(row, kButtonsColumn);
    return cell ? qobject_cast<QPushButton*>(cell->layout()->itemAt(1)->widget()) : nullptr;
}

} // namespace qor
