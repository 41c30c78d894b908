#include "ui/board_view.h"

#include "board/board_model.h"
#include "board/live_view.h"

#include <QPainter>

namespace qor {

namespace {
constexpr int kFrameMs = 33;
}

BoardView::BoardView(const board::BoardsByAddress& boards, bool real_port, QWidget* parent)
    : QWidget(parent, Qt::Window), boards_(boards) {
    setWindowTitle(title());
    setFixedSize(board::kLiveWidth, board::kSize);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Closing the main window ends the program, whether or not this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    note_ = real_port ? QStringLiteral("реальный порт: показано то, что записала эта программа; "
                                       "байт, записанный другой программой, здесь не виден")
                      : QStringLiteral("имитация платы: реальная плата не подключена");
    throttle_.setSingleShot(true);
    throttle_.setInterval(kFrameMs);
    connect(&throttle_, &QTimer::timeout, this, [this] {
        if (dirty_ && isVisible())
            redraw();
    });
}

void BoardView::written() {
    lost_.clear();
    changed();
}

void BoardView::no_port(int port) {
    const QString lost = QStringLiteral("нет порта по адресу 0x%1: байт никуда не записан, плата "
                                        "показана как была")
                             .arg(QString::number(port, 16).toUpper());
    if (lost == lost_)
        return;
    lost_ = lost;
    changed();
}

void BoardView::changed() {
    dirty_ = true;
    // Closed, the view only keeps count; shown, it draws once the frame's time is up.
    if (isVisible() && !throttle_.isActive())
        throttle_.start();
}

void BoardView::redraw() {
    frame_ = board::draw_live(board(), heading());
    dirty_ = false;
    ++frames_;
    update();
}

void BoardView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (dirty_ || frame_.isNull())
        redraw();
}

void BoardView::paintEvent(QPaintEvent*) {
    if (frame_.isNull())
        redraw();
    QPainter(this).drawImage(QPoint(0, 0), frame_);
}

} // namespace qor
