#pragma once

#include "board/boards.h"
#include "board/live_view.h"
#include "diagnosis/diagnosis.h"
#include "diagnosis/guide.h"
#include "diagnosis/session_record.h"
#include "jog/jog_ticks.h"
#include "session/bench_session.h"
#include "session/keeper.h"
#include "ui/board_canvas.h"
#include "ui/board_keys.h"
#include "ui/check_list.h"
#include "ui/session_panel.h"
#include "ui/window_fit.h"
#include "workbench/workbench.h"

#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QAction;
class QSplitter;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace qor {

class ErrorSink;
class FramePainter;
class GuideRunner;
class MeterPanel;
class ReportHead;
class StepPanel;

// The board window: the step bar, the drawing of the board written last (painted on a thread
// of its own, FramePainter) and beside it the check list, the meter, the suspects and the
// session's files. The bench's rules are the Workbench's; this class places the parts, fits
// them to the screen and ties each widget to one of the bench's operations.
class BoardView : public QWidget, private Workbench::Listener {
    Q_OBJECT
public:
    // real_port: the bytes go to a real port, where another program's bytes are not seen here.
    // sound_device: ALSA's name for where the meter's verdicts are heard.
    BoardView(const board::BoardsByAddress& boards, bool real_port, QWidget* parent = nullptr,
              const std::string& sound_device = "default");
    ~BoardView() override;

    // A byte was put on the data lines of a port, and the record has it.
    void written();
    // A byte written where no port answers: the board stays as it was, and the heading says so.
    void no_port(int port);
    // A byte the port refused (why, in the port's words): the board stays as it was.
    void refused(int port, const QString& why);
    // The line above the board: what the view shows, or why it shows nothing new.
    QString heading() const { return lost_.isEmpty() ? note_ : lost_; }

    // The board of the port written last.
    const board::BoardLogic& board() const { return boards_.last(); }
    // Frames shown so far.
    long frames() const;

    // The jog tick the main window runs at; the choice in this window follows it.
    void show_jog_tick(int ms);

    BoardCanvas* canvas() const { return canvas_; }
    QComboBox* jog_tick_box() const { return jog_tick_; }
    // The step's number, instructions, Back and Next, and at the last step the jog buttons
    // and the spindle switch: the work goes on here while the main window sits behind.
    StepPanel* step_panel() const { return step_panel_; }
    // The report's head: customer, board number, technician, notes, kept in the session.
    ReportHead* report_head() const { return head_; }
    // The bench meter: the selected row shows its value, and a value that holds steady is the
    // row's reading, unless one is typed there; none while the board is not where the step
    // says.
    MeterPanel* meter_panel() const { return meter_; }

    // Size and place for a screen's available area, beside the main window (its frame given)
    // where there is room, else over it; the drawing's smallest scale follows the screen.
    fit::Placement fit_to_screen(QRect available, QRect main_frame, QMargins frame);
    // The drawing's smallest scale now (its type at 10 px below 1280 px wide, 11 px above).
    double min_scale() const { return min_scale_; }
    fit::Shape shape() const { return shape_; }

    // The step the fault finder proposes to measure next, or none (step -1): Ctrl+N goes
    // there and selects its row.
    void set_proposed_point(int step, const std::string& point) {
        core_.set_proposed_point(step, point);
    }
    QAction* take_proposal_action() const { return take_proposal_; }
    // Proposals shown so far: what the readings say is wrong, and "Измерьте дальше: …", at the
    // top of the suspects' box, worked out on a thread of its own after each reading.
    long proposals() const { return core_.proposals(); }
    // The guide is still weighing the readings given so far.
    bool proposing() const { return core_.proposing(); }

    // While the motors turn, readings are taken and kept at once, but the list, the suspects
    // and the drawing's rings wait for the jog's end: the ticks keep their time.
    void set_jogging(bool on) { core_.set_jogging(on); }
    // The check list follows the main window's step.
    void show_step(int step);
    int step() const { return core_.step(); }
    // The check list: a row per measuring point of the step, in the step's order, then the
    // other points the step decides that hold a reading or were added.
    QTableWidget* check_list() const { return list_; }
    // The point a row of the check list reads.
    const diagnosis::Point& row_point(int row) const { return core_.row_point(row); }
    // Gives a point the step decides but does not ask for a row of its own, and selects it;
    // "Другая точка…" beside the title (Ctrl+T) lists them.
    void add_other_point(const std::string& id) { core_.add_other_point(id); }
    QComboBox* other_points_box() const { return other_; }
    QLineEdit* entry(int row) const { return list_->entry(row); }
    QPushButton* as_expected_button(int row) const { return list_->as_expected_button(row); }
    QPushButton* not_so_button(int row) const { return list_->not_so_button(row); }
    // The selected row, -1 for none; selecting lights the point's signal path.
    int selected_row() const;
    void select_row(int row);
    // The likely culprits of the selected reading, and the session's summary.
    QPlainTextEdit* suspects() const { return suspects_; }
    QLabel* summary() const { return summary_; }

    // The bench's rules, without a widget.
    Workbench& workbench() { return core_; }
    // The session shown: one board's readings, the program's context and the diagnosis. With
    // a keeper it is on disk within a second of every reading.
    session::BenchSession& bench() { return core_.bench(); }
    const diagnosis::SessionRecord& session() const { return core_.session(); }
    const diagnosis::Diagnosis& diagnosis() const { return core_.diagnosis(); }
    // Keeps the session, and every session begun or opened here, with this keeper, which
    // outlives the window; the window notes when it cannot write.
    void keep_with(session::Keeper& keeper) { files_->keep_with(keeper); }
    // At start: asks whether the last session that was not closed goes on, where there is one.
    using ResumeAsker = SessionPanel::ResumeAsker;
    void resume_last(const ResumeAsker& ask) { files_->resume_last(ask); }
    // The question asked at start, in a message box.
    bool ask_resume(const session::KeptSession& last) { return files_->ask_resume(last); }

    // "Новый сеанс" closes the session for the next board; "Сохранить…" writes a copy where
    // the person says, "Открыть…" lists the kept sessions or opens a file, "Отчёт…" writes
    // the report. The file ones ask for a file first.
    using FileAsk = SessionPanel::FileAsk;
    // Asks for a file, starting from a suggested path; empty when the person cancels.
    using FileChooser = SessionPanel::FileChooser;
    void set_file_chooser(FileChooser chooser) { files_->set_file_chooser(std::move(chooser)); }
    // Which kept session "Открыть…" opens: its path, other_file() to choose a file instead, or
    // empty when the person cancels. Asked only where sessions are kept.
    using KeptChooser = SessionPanel::KeptChooser;
    void set_kept_chooser(KeptChooser chooser) { files_->set_kept_chooser(std::move(chooser)); }
    static QString other_file() { return SessionPanel::other_file(); }
    // Where failures to read or write go.
    void set_error_sink(ErrorSink* errors) { files_->set_error_sink(errors); }
    QPushButton* save_button() const { return files_->save_button(); }
    QPushButton* open_button() const { return files_->open_button(); }
    QPushButton* report_button() const { return files_->report_button(); }
    QPushButton* new_session_button() const { return files_->new_session_button(); }
    // "Исправлено" (Ctrl+R): the parts the guide found were repaired; enabled while it shows
    // them found.
    QPushButton* repaired_button() const { return repaired_; }
    // The drivers' supply of the session, and the name the person gives the board.
    QDoubleSpinBox* supply_box() const { return files_->supply_box(); }
    QLineEdit* board_name() const { return files_->board_name(); }
    // Where the session is kept, or why it cannot be written.
    QLabel* keep_note() const { return files_->keep_note(); }
    // The path a dialog starts from: the documents folder, a name with the date and time.
    static QString suggested_path(FileAsk ask) { return SessionPanel::suggested_path(ask); }
    // What the drawing shows beside the board: the step's rings and the lit path.
    const board::Overlay& overlay() const { return overlay_; }

    static QString title() { return QStringLiteral("test-qor-cnc: плата"); }
    // Every key of the window and what it does, as F1 shows it.
    static QString keys_help() { return BoardKeys::help(); }

signals:
    void jog_tick_chosen(int ms);
    // Asked of the main window, whose own handlers act: the same bytes as its buttons write.
    void back_requested();
    void next_requested();
    void jog_requested(Axis axis, Direction direction);
    void spindle_requested(bool on);
    void stop_requested();
    void main_window_requested();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // What the bench says changed.
    void rows_built() override;
    void texts_changed() override;
    void verdicts_changed() override;
    void redraw() override;
    void settings_changed() override;
    void select(int row, Workbench::Select how) override;
    void meter_changed() override;
    void entry_cleared(int row) override;
    void step_wanted(bool next) override;
    void stop_wanted() override;
    void jog_wanted(Axis axis, Direction direction) override;
    void heard(bool expected) override;

    void changed();
    void other_points_shown();
    void canvas_clicked(QPoint at);
    // Layout and keys.
    void build_layout();
    // Tab's way through the window, the check list's entries included.
    void order_tabs();
    void show_keys_help();
    void build_actions();
    void fit_drawing();
    void fit_area();
    void shape_changed();
    double scale_for(QSize room) const;
    BoardKeys::Where where(QObject* receiver) const;
    // False where the key is left to the widget.
    bool key_action(BoardKeys::Action action);
    void choose_other_point();
    // The meter follows the selected row: what it takes there, and its value shown in it.
    void meter_follows_row();
    void show_live(const QString& text);

    Workbench core_;
    const board::BoardsByAddress& boards_;
    QString note_;
    QString lost_;
    MeterPanel* meter_ = nullptr;
    int live_row_ = -1; // the row whose entry shows the meter's value
    BoardCanvas* canvas_ = nullptr;
    QComboBox* jog_tick_ = nullptr;
    CanvasArea* canvas_area_ = nullptr;
    StepPanel* step_panel_ = nullptr;
    QLabel* keys_hint_ = nullptr;
    QLabel* tick_label_ = nullptr;
    QLabel* suspects_label_ = nullptr;
    BoardKeys* keys_ = nullptr;
    QSet<const QObject*> text_fields_; // take + and * as text
    QSplitter* split_ = nullptr;
    QWidget* side_box_ = nullptr;
    QWidget* drawing_box_ = nullptr;
    ReportHead* head_ = nullptr;
    SessionPanel* files_ = nullptr;
    QAction* take_proposal_ = nullptr;
    QSize screen_size_;
    double min_scale_ = 1.0;
    double max_scale_ = 1.0;
    fit::Shape shape_ = fit::Shape::Wide;
    QLabel* step_title_ = nullptr;
    CheckList* list_ = nullptr;
    QPlainTextEdit* suspects_ = nullptr;
    QLabel* summary_ = nullptr;
    QPushButton* repaired_ = nullptr;
    QComboBox* other_ = nullptr;
    board::Overlay overlay_;
    std::unique_ptr<FramePainter> painter_;
    std::unique_ptr<GuideRunner> guide_;
};

} // namespace qor
