#pragma once

#include "board/data_byte.h"
#include "procedure/script.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace qor {

// The board window's own copy of what the main window shows of a step: its number and
// instructions, Back and Next, and at the last step the jog buttons and the spindle switch.
// It asks; the main window's handlers act (the window ties them), so that a step entered from
// here writes the same bytes in the same order as the main window's buttons.
class StepPanel : public QWidget {
    Q_OBJECT
public:
    explicit StepPanel(QWidget* parent = nullptr);

    void show_step(int step);
    // The spindle line as the board holds it; the switch follows without writing.
    void show_spindle(bool on);

    QPushButton* back_button() const { return back_; }
    QPushButton* next_button() const { return next_; }
    // Jog button i: "<<  X", "X >>", "<< Y", "Y >>", "<< Z", "Z >>", as in the main window.
    QPushButton* jog_button(int i) const { return jog_[std::size_t(i)]; }
    QCheckBox* spindle() const { return spindle_; }
    QPlainTextEdit* instructions() const { return text_; }
    QLabel* step_label() const { return step_; }

    // A control of the window's own put at the right end of the step's bar.
    void add_to_bar(QWidget* widget);

signals:
    void back();
    void next();
    void jog(Axis axis, Direction direction);
    void spindle_switched(bool on);

private:
    TextTable txt_{};
    QHBoxLayout* bar_ = nullptr;
    QLabel* step_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* next_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QWidget* jog_row_ = nullptr;
    std::array<QPushButton*, 6> jog_{};
    QCheckBox* spindle_ = nullptr;
};

} // namespace qor
