#pragma once

#include "board/logic.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <map>

namespace qor {

// A second window with the board as the bytes this program writes leave it. It follows every
// byte, but draws at most about 30 times a second, only when something changed and only while
// it is shown.
class BoardView : public QWidget {
    Q_OBJECT
public:
    // real_port: the bytes go to a real port, where another program's bytes are not seen here.
    explicit BoardView(bool real_port, QWidget* parent = nullptr);

    // A byte this program put on the data lines of a port.
    void follow(int port, int value);

    // The board of the port written last.
    const board::BoardLogic& board() const;
    // Frames drawn so far.
    long frames() const { return frames_; }

    static QString title() { return QStringLiteral("test-qor-cnc: плата"); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void redraw();

    std::map<int, board::BoardLogic> boards_;
    int port_ = -1;
    QString note_;
    QImage frame_;
    bool dirty_ = true;
    QTimer throttle_;
    long frames_ = 0;
};

} // namespace qor
