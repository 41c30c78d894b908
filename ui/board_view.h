#pragma once

#include "board/boards.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

namespace qor {

// A second window with the board written last, as a record of the boards by address holds
// it. Told of every byte, it draws at most about 30 times a second, only when something
// changed and only while it is shown.
class BoardView : public QWidget {
    Q_OBJECT
public:
    // real_port: the bytes go to a real port, where another program's bytes are not seen here.
    BoardView(const board::BoardsByAddress& boards, bool real_port, QWidget* parent = nullptr);

    // A byte was put on the data lines of a port, and the record has it.
    void written();
    // A byte written where no port answers: the board stays as it was, and the heading says so.
    void no_port(int port);
    // The line above the board: what the view shows, or why it shows nothing new.
    QString heading() const { return lost_.isEmpty() ? note_ : lost_; }

    // The board of the port written last.
    const board::BoardLogic& board() const { return boards_.last(); }
    // Frames drawn so far.
    long frames() const { return frames_; }

    static QString title() { return QStringLiteral("test-qor-cnc: плата"); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void redraw();
    void changed();

    const board::BoardsByAddress& boards_;
    QString note_;
    QString lost_;
    QImage frame_;
    bool dirty_ = true;
    QTimer throttle_;
    long frames_ = 0;
};

} // namespace qor
