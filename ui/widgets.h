#pragma once

#include <QFrame>
#include <QImage>
#include <QPushButton>
#include <QWidget>

class QTableWidget;

namespace qor {

// A bevelled panel with a centred caption that reports mouse clicks.
class ClickPanel : public QFrame {
    Q_OBJECT
public:
    explicit ClickPanel(const QString& caption, QWidget* parent = nullptr);

    QString caption() const { return caption_; }
    void set_colour(const QColor& colour);
    QColor colour() const { return colour_; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QString caption_;
    QColor colour_;
    bool pressed_ = false;
};

// A push button that Enter (Return) presses as Space does, not only in dialogs.
class PushButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};

// Draws its picture at its own size from the top-left corner, clipped to the box; shows
// whatever lies beneath where there is no picture.
class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);

    void set_picture(const QImage& picture);
    const QImage& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};

// Removes every row of the table with the widgets in its cells. setRowCount alone lets the
// widgets go but leaves a pointer to each in the view's set of persistent editors (Qt 6.4),
// for as long as the view lives.
void remove_rows(QTableWidget& table);

} // namespace qor
