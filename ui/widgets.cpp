#include "ui/widgets.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTableWidget>

namespace qor {

ClickPanel::ClickPanel(const QString& caption, QWidget* parent)
    : QFrame(parent), caption_(caption), colour_(palette().color(QPalette::Button)) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setFocusPolicy(Qt::NoFocus);
}

void ClickPanel::set_colour(const QColor& colour) {
    if (colour == colour_)
        return;
    colour_ = colour;
    update();
}

void ClickPanel::paintEvent(QPaintEvent* event) {
    {
        QPainter p(this);
        p.fillRect(rect(), colour_);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), Qt::AlignCenter, caption_);
    }
    QFrame::paintEvent(event);
}

void ClickPanel::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void ClickPanel::mouseReleaseEvent(QMouseEvent* event) {
    // A click is a press and a release of the left button over the panel.
    const bool was_pressed = pressed_;
    pressed_ = false;
    event->accept();
    if (was_pressed && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint()))
        emit clicked();
}

// The second press of a double-click is not a click: many people double-click a panel, and a
// line flipped twice would look as if the click did nothing.
void ClickPanel::mouseDoubleClickEvent(QMouseEvent* event) {
    pressed_ = false;
    event->accept();
}

namespace {

bool is_enter(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// The same key event with Space in place of Enter.
QKeyEvent as_space(const QKeyEvent* event) {
    return QKeyEvent(event->type(), Qt::Key_Space, event->modifiers(), QStringLiteral(" "),
                     event->isAutoRepeat(), static_cast<quint16>(event->count()));
}

} // namespace

void PushButton::keyPressEvent(QKeyEvent* event) {
    if (!is_enter(event))
        return QPushButton::keyPressEvent(event);
    QKeyEvent space = as_space(event);
    QPushButton::keyPressEvent(&space);
    event->setAccepted(space.isAccepted());
}

void PushButton::keyReleaseEvent(QKeyEvent* event) {
    if (!is_enter(event))
        return QPushButton::keyReleaseEvent(event);
    QKeyEvent space = as_space(event);
    QPushButton::keyReleaseEvent(&space);
    event->setAccepted(space.isAccepted());
}

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
}

void PictureBox::set_picture(const QImage& picture) {
    picture_ = picture;
    update();
}

void PictureBox::paintEvent(QPaintEvent*) {
    if (picture_.isNull())
        return;
    QPainter p(this);
    p.drawImage(QPoint(0, 0), picture_);
}

void remove_rows(QTableWidget& table) {
    for (int row = 0; row < table.rowCount(); ++row)
        for (int column = 0; column < table.columnCount(); ++column)
            if (QWidget* widget = table.cellWidget(row, column)) {
                widget->hide(); // as the view hides the widgets of rows it removes
                table.removeCellWidget(row, column);
            }
    table.setRowCount(0);
}

} // namespace qor
