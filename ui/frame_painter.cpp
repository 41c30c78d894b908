#include "ui/frame_painter.h"

#include "timer/background.h"
#include "ui/board_canvas.h"

namespace qor {

namespace {
constexpr int kFrameMs = 33;
} // namespace

QObject* start_worker(QThread& thread, const QString& name, QThread::Priority priority) {
    auto* context = new QObject;
    context->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, context, &QObject::deleteLater);
    thread.setObjectName(name);
    thread.start(priority);
    return context;
}

FramePainter::FramePainter(BoardCanvas& canvas, Source source, QObject* parent)
    : QObject(parent), canvas_(canvas), source_(std::move(source)) {
    throttle_.setSingleShot(true);
    throttle_.setInterval(kFrameMs);
    connect(&throttle_, &QTimer::timeout, this, &FramePainter::request_frame);
    painter_context_ = start_worker(painter_, QStringLiteral("board painter"));
    QMetaObject::invokeMethod(painter_context_, &run_in_background, Qt::QueuedConnection);
    // Only ever idle for the short while of a jog: on a busy machine the frames starve there,
    // and the niced painter draws the board again once the motors stop.
    jog_painter_context_ =
        start_worker(jog_painter_, QStringLiteral("board painter, jog"), QThread::IdlePriority);
}

FramePainter::~FramePainter() {
    for (QThread* worker : {&painter_, &jog_painter_}) {
        worker->quit();
        worker->wait();
    }
}

void FramePainter::changed() {
    dirty_ = true;
    // Closed, the view only keeps count; shown, it draws once the frame's time is up.
    if (source_.shown() && !painting_ && !throttle_.isActive())
        throttle_.start();
}

void FramePainter::request_frame() {
    if (!dirty_ || !source_.shown() || painting_)
        return;
    dirty_ = false;
    painting_ = true;
    // The painter gets copies: the board goes on changing while it draws. It paints into the
    // frame shown before the last one, which nothing shows any more.
    QMetaObject::invokeMethod(
        source_.jogging() ? jog_painter_context_ : painter_context_,
        [this, scene = source_.scene(), scale = canvas_.scale(),
         art = std::exchange(spare_, QImage())]() mutable {
            // Drawn at the canvas's scale: its type stays at least the screen's smallest, as
            // the scale never goes below that.
            board::draw_live_into(art, scene.board, scene.supply, scene.note, scene.overlay, scale);
            // Queued to this object; the destructor waits for the painter before it goes.
            QMetaObject::invokeMethod(
                this, [this, frame = std::move(art)]() mutable { frame_painted(std::move(frame)); },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void FramePainter::frame_painted(QImage frame) {
    painting_ = false;
    ++frames_;
    spare_ = canvas_.take_frame();
    canvas_.set_frame(std::move(frame));
    if (dirty_ && source_.shown())
        throttle_.start();
}

void FramePainter::shown() {
    if (canvas_.frame().isNull() || (dirty_ && !painting_)) {
        const Scene scene = source_.scene();
        canvas_.set_frame(board::draw_live(scene.board, scene.supply, scene.note, scene.overlay,
                                           canvas_.scale()));
        dirty_ = false;
        ++frames_;
    }
}

void FramePainter::redraw_soon() {
    dirty_ = true;
    if (!source_.shown())
        return;
    throttle_.stop();
    if (!painting_)
        request_frame();
}

} // namespace qor
