/*
 * Lays out the entry fields of a report's head and passes their text to and from the session's
 * record. What the user types is told by the edited signal, while show_head() fills the fields
 * without it, so loading a session does not count as a change.
 */
#include "ui/report_head.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>

namespace qor {

ReportHead::ReportHead(QWidget* parent) : QWidget(parent) {
    customer_ = new QLineEdit(this);
    technician_ = new QLineEdit(this);
    notes_ = new QPlainTextEdit(this);
    // Tab moves on to the next field instead of being typed into the notes.
    notes_->setTabChangesFocus(true);
    // Two lines show; more scroll.
    notes_->setFixedHeight(notes_->fontMetrics().lineSpacing() * 2 + 10);
    customer_->setPlaceholderText(QStringLiteral("для отчёта"));
    auto* grid = grid_ = new QGridLayout(this);
    grid->setContentsMargins(0, 2, 0, 0);
    grid->setVerticalSpacing(2);
    const auto label = [this](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    grid->addWidget(label(QStringLiteral("Заказчик"), customer_), 0, 0);
    grid->addWidget(customer_, 0, 1);
    grid->addWidget(label(QStringLiteral("Проверил"), technician_), 1, 0);
    grid->addWidget(technician_, 1, 1);
    grid->addWidget(label(QStringLiteral("Заметки"), notes_), 2, 0, Qt::AlignTop);
    grid->addWidget(notes_, 2, 1, 1, 4);
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(3, 2);
    // textEdited comes only from typing, not from setText(). The notes have no such signal, just
    // textChanged.
    for (QLineEdit* e : {customer_, technician_})
        connect(e, &QLineEdit::textEdited, this, &ReportHead::edited);
    connect(notes_, &QPlainTextEdit::textChanged, this, &ReportHead::edited);
}

diagnosis::SessionRecord::Head ReportHead::head() const {
    // Blanks around a text are dropped, so a field of spaces counts as empty.
    return {customer_->text().trimmed().toStdString(), technician_->text().trimmed().toStdString(),
            notes_->toPlainText().trimmed().toStdString()};
}

void ReportHead::show_head(const diagnosis::SessionRecord::Head& head) {
    // Only the notes need silencing, as setPlainText() sends textChanged.
    const QSignalBlocker quiet(notes_);
    customer_->setText(QString::fromStdString(head.customer));
    technician_->setText(QString::fromStdString(head.technician));
    notes_->setPlainText(QString::fromStdString(head.notes));
}

QList<QWidget*> ReportHead::fields() const {
    return {customer_, technician_, notes_, notes_->viewport()};
}

// With a label at column 2 the field goes to column 3; without one the field takes column 2
// itself.
void ReportHead::place(QWidget* label, QWidget* field, int row, int column) {
    if (label)
        grid_->addWidget(label, row, column);
    grid_->addWidget(field, row, column + (label ? 1 : 0));
}

} // namespace qor
