#pragma once

#include "session/bench_session.h"
#include "session/keeper.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace qor {

class ErrorSink;
class ReportHead;

// The board window's session: its files ("Сохранить…", "Открыть…", "Отчёт…"), "Новый сеанс",
// the board's name and the drivers' supply (in the report's head's rows), where the session is
// kept, and the questions asked in dialogs. The window places the widgets.
class SessionPanel : public QObject {
    Q_OBJECT
public:
    enum class FileAsk { Save, Open, Report };
    using FileChooser = std::function<QString(FileAsk ask, const QString& suggested)>;
    using KeptChooser = std::function<QString(const std::vector<session::KeptSession>& kept)>;
    using ResumeAsker = std::function<bool(const session::KeptSession& last)>;

    // window: the dialogs' parent and the widgets'.
    SessionPanel(session::BenchSession& bench, ReportHead& head, QWidget& window);
    ~SessionPanel() override;

    // The session's supply, board and head, unless one of them is being typed.
    void show_settings();
    void keep_with(session::Keeper& keeper);
    void resume_last(const ResumeAsker& ask);
    bool ask_resume(const session::KeptSession& last);
    void file_clicked(FileAsk ask);
    void guarded(const std::function<void()>& fn);

    void set_file_chooser(FileChooser chooser) { choose_file_ = std::move(chooser); }
    void set_kept_chooser(KeptChooser chooser) { choose_kept_ = std::move(chooser); }
    void set_error_sink(ErrorSink* errors) { errors_ = errors; }
    static QString other_file() { return QStringLiteral("\n"); }
    static QString suggested_path(FileAsk ask);

    QPushButton* save_button() const { return save_; }
    QPushButton* open_button() const { return open_; }
    QPushButton* report_button() const { return report_; }
    QPushButton* new_session_button() const { return new_session_; }
    QDoubleSpinBox* supply_box() const { return supply_; }
    QLineEdit* board_name() const { return board_name_; }
    QLabel* keep_note() const { return keep_note_; }

private:
    void open_clicked();
    void show_keep_state(const session::Keeper::State& state);

    session::BenchSession& bench_;
    ReportHead& head_;
    QWidget& window_;
    QPushButton* save_ = nullptr;
    QPushButton* open_ = nullptr;
    QPushButton* report_ = nullptr;
    QPushButton* new_session_ = nullptr;
    QDoubleSpinBox* supply_ = nullptr;
    QLineEdit* board_name_ = nullptr;
    QLabel* keep_note_ = nullptr;
    FileChooser choose_file_;
    KeptChooser choose_kept_;
    ErrorSink* errors_ = nullptr;
    session::Keeper* keeper_ = nullptr;
};

} // namespace qor
