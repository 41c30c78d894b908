#pragma once

#include "diagnosis/session_record.h"

#include <QWidget>

class QGridLayout;
class QLineEdit;
class QPlainTextEdit;

namespace qor {

// The report's head as the technician types it: the customer, who checked the board, and
// notes (the board's number is the session's board name, placed in this grid by the window).
// Kept in the session; every field may stay empty.
class ReportHead : public QWidget {
    Q_OBJECT
public:
    explicit ReportHead(QWidget* parent = nullptr);

    diagnosis::SessionRecord::Head head() const;
    // Shows a session's head without telling of a change.
    void show_head(const diagnosis::SessionRecord::Head& head);

    QLineEdit* customer() const { return customer_; }
    QLineEdit* technician() const { return technician_; }
    QPlainTextEdit* notes() const { return notes_; }
    // The fields, where + and * are text.
    QList<QWidget*> fields() const;
    // Another control in the head's grid, with its label (none: nullptr).
    void place(QWidget* label, QWidget* field, int row, int column);

signals:
    void edited();

private:
    QLineEdit* customer_ = nullptr;
    QLineEdit* technician_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    QGridLayout* grid_ = nullptr;
};

} // namespace qor
