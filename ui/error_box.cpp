#include "ui/error_box.h"

#include <QMessageBox>

#include <exception>

namespace qor {

QString box_text(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void MessageBoxSink::show_error(const QString& message) {
    QMessageBox box(QMessageBox::Critical, kApplicationTitle, box_text(message), QMessageBox::Ok,
                    parent_);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

bool run_guarded(ErrorSink& sink, const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        sink.show_error(QString::fromUtf8(e.what()));
    } catch (...) {
        sink.show_error(QStringLiteral("Unknown error"));
    }
    return false;
}

} // namespace qor
