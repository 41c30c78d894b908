/*
 * Shows finished frames of the board drawing and turns clicks back into the drawing's coordinates.
 * set_frame() stores an image and asks for a repaint, and paintEvent() only copies it to the
 * widget. The scale fixes the widget's size and links the two coordinate systems: drawn_at()
 * multiplies by it, mousePressEvent() divides.
 */
#include "ui/board_canvas.h"

#include "board/live_view.h"
#include "ui/window_fit.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>
#include <utility>

namespace qor {

BoardCanvas::BoardCanvas(QWidget* parent) : QWidget(parent) {
    // Qt then leaves the background unpainted, so paintEvent() must cover the whole widget, even
    // without a frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(frame_size(1.0));
}

QSize BoardCanvas::frame_size(double scale) {
    return board::live_size(scale);
}

void BoardCanvas::set_frame(QImage frame) {
    frame_ = std::move(frame);
    update();
}

QImage BoardCanvas::take_frame() {
    // No repaint is asked for, so the old picture stays on the screen until the next one.
    return std::exchange(frame_, QImage());
}

void BoardCanvas::set_scale(double scale) {
    if (scale == scale_)
        return;
    scale_ = scale;
    setFixedSize(frame_size(scale));
}

QColor BoardCanvas::drawn_at(QPoint p) const {
    // At scale 1.5 the point (10, 21) reads pixel (15, 32). Outside the frame, or without one, the
    // colour is invalid.
    const QPoint at(int(std::lround(p.x() * scale_)), int(std::lround(p.y() * scale_)));
    return frame_.valid(at) ? QColor(frame_.pixel(at)) : QColor();
}

void BoardCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (frame_.isNull()) {
        p.fillRect(rect(), palette().color(QPalette::Window));
        return;
    }
    // A frame of the old scale, until the next comes: stretched rather than cut.
    if (frame_.size() == size())
        p.drawImage(QPoint(0, 0), frame_);
    else
        p.drawImage(rect(), frame_);
}

void BoardCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF at = event->position() / scale_;
    emit clicked(at.toPoint());
}

CanvasArea::CanvasArea(BoardCanvas* canvas, QWidget* parent) : QScrollArea(parent) {
    setWidget(canvas);
    // The canvas keeps the size its scale gave it; the area scrolls and never stretches it.
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
}

QSize CanvasArea::room() const {
    // The viewport with any scroll bar's room given back: the bars come only when the drawing
    // at its smallest scale does not fit.
    QSize size = viewport()->size();
    if (verticalScrollBar()->isVisible())
        size.rwidth() += verticalScrollBar()->width();
    if (horizontalScrollBar()->isVisible())
        size.rheight() += horizontalScrollBar()->height();
    return size;
}

void CanvasArea::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    emit room_changed();
}

} // namespace qor
