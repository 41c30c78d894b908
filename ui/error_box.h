#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QMessageBox;
class QWidget;

namespace qor {

// The title of error boxes; on Linux the window caption stays the program's own name.
inline const QString kApplicationTitle = QStringLiteral("тест QOR-cnc");

// Where errors that escape a handler end up.
class ErrorSink {
public:
    virtual ~ErrorSink() = default;
    virtual void show_error(const QString& message) = 0;
};

// The standard error box: modal, error icon, one OK button. Timers keep ticking while it is
// open because it runs its own event loop.
class MessageBoxSink : public ErrorSink {
public:
    MessageBoxSink();
    ~MessageBoxSink() override;
    void set_parent(QWidget* parent) { parent_ = parent; }
    // Also print each message on standard error, for a program started from a terminal.
    void set_echo(bool on) { echo_ = on; }
    void show_error(const QString& message) override;

private:
    QWidget* parent_ = nullptr;
    bool echo_ = false;
    // One box, shown again for every error: a new box each time leaves Qt's style caches a
    // little larger with every error for as long as the program runs.
    // The parent window may delete it first.
    QPointer<QMessageBox> box_;
};

// What is shown for a failure that carries no message.
inline const QString kUnknownError = QStringLiteral("Unknown error");

// A message as the box shows it: a full stop is added when the last character sorts after ".".
QString box_text(const QString& message);

// The one place where an exception is caught: runs fn and gives the message of whatever
// escaped it, or nothing when it ran through.
std::optional<QString> failure_of(const std::function<void()>& fn);

// Runs a handler and hands any escaped error to the sink. Returns false when fn failed.
bool run_guarded(ErrorSink& sink, const std::function<void()>& fn);

} // namespace qor
