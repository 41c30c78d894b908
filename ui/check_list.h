#pragma once

#include "diagnosis/step_points.h"

#include <QTableWidget>

class QLineEdit;
class QPushButton;

namespace qor {

class Workbench;

// The board window's check list: a row per point the bench's rows name, two lines high (the
// point's short name, and under it what a good board shows), its reading's entry, the quick
// ✓ / ✗ buttons and the verdict with its mark. What it shows comes from the bench; what is
// typed and clicked goes back to it through the signals.
class CheckList : public QTableWidget {
    Q_OBJECT
public:
    static constexpr int kNameColumn = 0, kExpectedColumn = 1, kEntryColumn = 2, kButtonsColumn = 3,
                         kVerdictColumn = 4;

    CheckList(const Workbench& bench, QWidget* parent = nullptr);

    // Makes the rows anew, as the bench has them.
    void build();
    // The names, tooltips and expected texts again (the supply moved them).
    void show_texts();
    // The verdicts and marks; the entries' placeholders, but for the one showing the meter.
    void show_verdicts(int live_row);

    QLineEdit* entry(int row) const;
    QPushButton* as_expected_button(int row) const;
    QPushButton* not_so_button(int row) const;

signals:
    // Text typed in a row's entry, Enter in it (after the entry has taken the reading), and a
    // quick button's yes/no. Each names the step the row belonged to.
    void typed(int step, int row, const QString& text);
    void entered(int step, int row);
    void given(int step, int row, bool as_expected);

private:
    const Workbench& bench_;
};

} // namespace qor
