/*
 * Shows one step of the procedure and turns clicks into requests. The constructor loads the texts
 * and builds all the widgets once; show_step then refills them for a step and shows or hides the
 * jog row. Clicks leave only as signals, and show_spindle sets the switch without sending one, so
 * a state told to the panel does not come back as a request.
 */
#include "ui/step_panel.h"

#include "ui/widgets.h"
#include "ui/window_fit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qor {

StepPanel::StepPanel(QWidget* parent) : QWidget(parent) {
    // Has to come before show_step at the end of the constructor, which takes its lines from this
    // table.
    set_txt(txt_);
    step_ = new QLabel(this);
    QFont bold = font();
    bold.setBold(true);
    step_->setFont(bold);
    // The main window's captions: the same buttons, here too.
    back_ = new PushButton(QStringLiteral("<<--Назад"), this);
    next_ = new PushButton(QStringLiteral("Далее  -->>"), this);
    back_->setToolTip(QStringLiteral("Предыдущий шаг (Page Up)"));
    next_->setToolTip(QStringLiteral("Следующий шаг (Page Down)"));
    connect(back_, &QPushButton::clicked, this, &StepPanel::back);
    connect(next_, &QPushButton::clicked, this, &StepPanel::next);

    text_ = new QPlainTextEdit(this);
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text_->setTabChangesFocus(true);
    // Tab passes the text by; a click still gives it the focus, for selecting and copying.
    text_->setFocusPolicy(Qt::ClickFocus);

    jog_row_ = new QWidget(this);
    auto* jogs = new QHBoxLayout(jog_row_);
    jogs->setContentsMargins(0, 0, 0, 0);
    const QString captions[6] = {QStringLiteral("<<  X"), QStringLiteral("X >>"),
                                 QStringLiteral("<< Y"),  QStringLiteral("Y >>"),
                                 QStringLiteral("<< Z"),  QStringLiteral("Z >>")};
    for (int i = 0; i < 6; ++i) {
        auto* b = new PushButton(captions[i], jog_row_);
        jog_[std::size_t(i)] = b;
        jogs->addWidget(b);
        // Buttons go in pairs, one axis each, back before forward: i = 3 gives kAllAxes[1] and
        // Forward, under the caption "Y >>".
        const Axis axis = kAllAxes[std::size_t(i / 2)];
        const Direction direction = i % 2 ? Direction::Forward : Direction::Back;
        connect(b, &QPushButton::clicked, this,
                [this, axis, direction] { emit jog(axis, direction); });
    }
    spindle_ = new QCheckBox(QStringLiteral("включить шпиндель"), jog_row_);
    jogs->addWidget(spindle_);
    connect(spindle_, &QCheckBox::toggled, this, &StepPanel::spindle_switched);
    auto* stop = new QLabel(QStringLiteral("Esc — стоп"), jog_row_);
    jogs->addWidget(stop);
    jogs->addStretch();

    // Made without a parent; addLayout below hands it to the panel's layout.
    bar_ = new QHBoxLayout;
    bar_->setContentsMargins(0, 0, 0, 0);
    bar_->addWidget(step_);
    bar_->addWidget(back_);
    bar_->addWidget(next_);
    bar_->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(bar_);
    layout->addWidget(text_, 1);
    layout->addWidget(jog_row_);
    // The height is fixed, so when the jog row is hidden the text, which has the stretch, takes
    // its room and the window around does not move.
    setFixedHeight(fit::kStepBar + fit::kInstructions);
    show_step(0);
}

void StepPanel::add_to_bar(QWidget* widget) {
    // Lands after the stretch added in the constructor, hence at the right end.
    bar_->addWidget(widget);
}

void StepPanel::show_step(int step) {
    step_->setText(QStringLiteral("Шаг %1").arg(step));
    text_->setPlainText(step_lines(txt_, step).join('\n'));
    jog_row_->setVisible(jog_shown(step));
}

void StepPanel::show_spindle(bool on) {
    if (spindle_->isChecked() == on)
        return;
    // setChecked emits toggled, which would go out as spindle_switched.
    const QSignalBlocker quiet(spindle_);
    spindle_->setChecked(on);
}

} // namespace qor
