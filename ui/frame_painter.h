#pragma once

#include "board/live_view.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>

#include <functional>

namespace qor {

class BoardCanvas;

// The board window's frames: asked for at most about 30 times a second, only when something
// changed and only while the window is shown, and painted on a thread of their own, so that
// drawing one never delays a jog tick; the GUI thread only copies the finished image.
class FramePainter : public QObject {
    Q_OBJECT
public:
    // What a frame shows: the board, the supply its readings' bands are written for, the line
    // above it and the rings beside it.
    struct Scene {
        board::BoardLogic board;
        double supply;
        QString note;
        board::Overlay overlay;
    };
    struct Source {
        std::function<bool()> shown; // the window is on the screen
        std::function<Scene()> scene;
        std::function<bool()> jogging;
    };
    FramePainter(BoardCanvas& canvas, Source source, QObject* parent = nullptr);
    ~FramePainter() override;

    // Something changed: a frame at the frame's time.
    void changed();
    // Now, not at the next frame's time: the user is waiting for it.
    void redraw_soon();
    // The window is shown: its first frame now, so that it never opens empty.
    void shown();
    long frames() const { return frames_; }

private:
    void request_frame();
    void frame_painted(QImage frame);

    BoardCanvas& canvas_;
    Source source_;
    bool dirty_ = true;
    bool painting_ = false;
    QTimer throttle_;
    long frames_ = 0;
    QThread painter_;
    QObject* painter_context_ = nullptr; // lives on painter_
    // Paints the frames asked for while the motors turn, in the idle class: a jog tick that
    // falls due takes the core from it at once, where a niced thread may keep it a while.
    QThread jog_painter_;
    QObject* jog_painter_context_ = nullptr; // lives on jog_painter_
    QImage spare_;                           // a frame no longer shown, to paint the next into
};

// Starts `thread` under `name` and gives the object that lives on it, for work queued there;
// the object goes when the thread ends.
QObject* start_worker(QThread& thread, const QString& name,
                      QThread::Priority priority = QThread::InheritPriority);

} // namespace qor
