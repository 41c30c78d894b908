#pragma once

#include <QImage>
#include <QScrollArea>
#include <QWidget>

namespace qor {

// The drawing of the board: the last frame the painter thread delivered, drawn at a scale the
// window chooses. Clicks are reported in the drawing's own coordinates, whatever the scale.
class BoardCanvas : public QWidget {
    Q_OBJECT
public:
    explicit BoardCanvas(QWidget* parent = nullptr);
    void set_frame(QImage frame);
    // The frame, taken away: the canvas shows nothing new until the next one is set.
    QImage take_frame();
    const QImage& frame() const { return frame_; }

    // The drawing's scale: the canvas takes the drawing's size times it.
    void set_scale(double scale);
    double scale() const { return scale_; }
    // The frame's colour at a point of the drawing (in the drawing's own coordinates).
    QColor drawn_at(QPoint drawing_point) const;
    // The frame's size at a scale.
    static QSize frame_size(double scale);

signals:
    void clicked(QPoint drawing_point);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QImage frame_;
    double scale_ = 1.0;
};

// The canvas in a frame that pans it where the window is smaller than the drawing at its
// smallest scale; it says when its room changes.
class CanvasArea : public QScrollArea {
    Q_OBJECT
public:
    explicit CanvasArea(BoardCanvas* canvas, QWidget* parent = nullptr);
    // The room the drawing may take, scroll bars aside.
    QSize room() const;

signals:
    void room_changed();

protected:
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace qor
