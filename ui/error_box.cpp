#include "ui/error_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QWindow>

#include <cstdio>
#include <exception>

namespace qor {

QString box_text(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

MessageBoxSink::MessageBoxSink() = default;

MessageBoxSink::~MessageBoxSink() {
    delete box_.data();
}

void MessageBoxSink::show_error(const QString& message) {
    if (!box_ || box_->parentWidget() != parent_) {
        delete box_.data();
        box_ = new QMessageBox(QMessageBox::Critical, kApplicationTitle, QString(), QMessageBox::Ok,
                               parent_);
        box_->setWindowModality(Qt::ApplicationModal);
    }
    box_->setText(box_text(message));
    if (echo_)
        std::fprintf(stderr, "test-qor-cnc: %s\n", qUtf8Printable(box_->text()));
    box_->exec();
    // Each time the box becomes the active window, Qt connects its window's focus signal to
    // the application, and a box that is shown and closed quickly can lose focus without the
    // matching disconnect (Qt 6.4 under X11). The connections would pile up on the one box
    // for as long as the program runs; the box is hidden now, so none of them is needed.
    if (box_ && box_->windowHandle())
        QObject::disconnect(box_->windowHandle(), &QWindow::focusObjectChanged, qApp, nullptr);
}

std::optional<QString> failure_of(const std::function<void()>& fn) {
    try {
        fn();
        return std::nullopt;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return kUnknownError;
    }
}

bool run_guarded(ErrorSink& sink, const std::function<void()>& fn) {
    const std::optional<QString> failure = failure_of(fn);
    if (failure)
        sink.show_error(*failure);
    return !failure;
}

} // namespace qor
