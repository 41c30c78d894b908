#pragma once

#include "board/boards.h"
#include "board/live_view.h"
#include "diagnosis/diagnosis.h"
#include "diagnosis/guide.h"
#include "diagnosis/session.h"
#include "session/bench_session.h"
#include "session/keeper.h"
#include "ui/board_canvas.h"
#include "ui/board_keys.h"
#include "ui/window_fit.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>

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
class MeterPanel;
class ReportHead;
class StepPanel;
class TForm1;

// A second window with the board written last, as a record of the boards by address holds
// it. Told of every byte, it asks for a frame at most about 30 times a second, only when
// something changed and only while it is shown. Frames are painted on a thread of their own,
// so that drawing one never delays a jog tick; the GUI thread only copies the finished image.
class BoardView : public QWidget {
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
    long frames() const { return frames_; }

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
    void set_proposed_point(int step, const std::string& point);
    QAction* take_proposal_action() const { return take_proposal_; }
    // Proposals shown so far: what the readings say is wrong, and "Измерьте дальше: …", at the
    // top of the suspects' box, worked out on a thread of its own after each reading.
    long proposals() const { return proposals_; }
    // The guide is still weighing the readings given so far.
    bool proposing() const { return proposing_ || proposal_due_; }

    // While the motors turn, readings are taken and kept at once, but the list, the suspects
    // and the drawing's rings wait for the jog's end: the ticks keep their time.
    void set_jogging(bool on);
    // The check list follows the main window's step.
    void show_step(int step);
    int step() const { return step_; }
    // The check list: a row per measuring point of the step, in the step's order, then the
    // other points the step decides that hold a reading or were added.
    QTableWidget* check_list() const { return list_; }
    // The point a row of the check list reads.
    const diagnosis::Point& row_point(int row) const { return *rows_[std::size_t(row)]; }
    // Gives a point the step decides but does not ask for a row of its own, and selects it;
    // "Другая точка…" beside the title (Ctrl+T) lists them.
    void add_other_point(const std::string& id);
    QComboBox* other_points_box() const { return other_; }
    QLineEdit* entry(int row) const;
    QPushButton* as_expected_button(int row) const;
    QPushButton* not_so_button(int row) const;
    // The selected row, -1 for none; selecting lights the point's signal path.
    int selected_row() const;
    void select_row(int row);
    // The likely culprits of the selected reading, and the session's summary.
    QPlainTextEdit* suspects() const { return suspects_; }
    QLabel* summary() const { return summary_; }

    // The session shown: one board's readings, the program's context and the diagnosis. With
    // a keeper it is on disk within a second of every reading.
    session::BenchSession& bench() { return bench_; }
    const diagnosis::Session& session() const { return bench_.session(); }
    const diagnosis::Diagnosis& diagnosis() const { return bench_.diagnosis(); }
    // Keeps the session, and every session begun or opened here, with this keeper, which
    // outlives the window; the window notes when it cannot write.
    void keep_with(session::Keeper& keeper);
    // At start: asks whether the last session that was not closed goes on, where there is one.
    using ResumeAsker = std::function<bool(const session::KeptSession& last)>;
    void resume_last(const ResumeAsker& ask);
    // The question asked at start, in a message box.
    bool ask_resume(const session::KeptSession& last);

    // "Новый сеанс" closes the session for the next board; "Сохранить…" writes a copy where
    // the person says, "Открыть…" lists the kept sessions or opens a file, "Отчёт…" writes
    // the report. The file ones ask for a file first.
    enum class FileAsk { Save, Open, Report };
    // Asks for a file, starting from a suggested path; empty when the person cancels.
    using FileChooser = std::function<QString(FileAsk ask, const QString& suggested)>;
    void set_file_chooser(FileChooser chooser) { choose_file_ = std::move(chooser); }
    // Which kept session "Открыть…" opens: its path, other_file() to choose a file instead, or
    // empty when the person cancels. Asked only where sessions are kept.
    using KeptChooser = std::function<QString(const std::vector<session::KeptSession>& kept)>;
    void set_kept_chooser(KeptChooser chooser) { choose_kept_ = std::move(chooser); }
    static QString other_file() { return QStringLiteral("\n"); }
    // Where failures to read or write go.
    void set_error_sink(ErrorSink* errors) { errors_ = errors; }
    QPushButton* save_button() const { return save_; }
    QPushButton* open_button() const { return open_; }
    QPushButton* report_button() const { return report_; }
    // "Исправлено" (Ctrl+R): the parts the guide found were repaired; enabled while it has
    // found some.
    QPushButton* repaired_button() const { return repaired_; }
    QPushButton* new_session_button() const { return new_session_; }
    // The drivers' supply of the session, and the name the person gives the board.
    QDoubleSpinBox* supply_box() const { return supply_; }
    QLineEdit* board_name() const { return board_name_; }
    // Where the session is kept, or why it cannot be written.
    QLabel* keep_note() const { return keep_note_; }
    // The path a dialog starts from: the documents folder, a name with the date and time.
    static QString suggested_path(FileAsk ask);
    // What the drawing shows beside the board: the step's rings and the lit path.
    const board::Overlay& overlay() const { return overlay_; }

    static QString title() { return QStringLiteral("test-qor-cnc: плата"); }
    // Every key of the window and what it does, as F1 shows it.
    static QString keys_help();
    // The jog ticks offered here and in the main window's menu, in ms.
    static constexpr int kJogTicks[3] = {1, 5, 20};

signals:
    void jog_tick_chosen(int ms);
    // Asked of the main window, whose own handlers act: the same bytes as its buttons write.
    void back_requested();
    void next_requested();
    void jog_requested(int index); // StepPanel::jog_index
    void spindle_requested(bool on);
    void stop_requested();
    void main_window_requested();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void changed();
    void request_frame();
    void frame_painted(QImage frame);
    void build_check_list();
    // A reading typed into a row's entry, or given by its quick buttons.
    void reading_typed(int row, const QString& text);
    void reading_given(int row, diagnosis::Value value);
    void session_changed(session::BenchSession::Change change);
    // Makes the row current without showing it yet; false where it was already.
    bool select_quietly(int row);
    void show_settings();
    void show_keep_state(const session::Keeper::State& state);
    void open_clicked();
    void show_verdicts();
    void canvas_clicked(QPoint at);
    // Draw now, not at the next frame's time: the user is waiting for it.
    void redraw_soon();
    void file_clicked(FileAsk ask);
    void guarded(const std::function<void()>& fn);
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
    // The yes/no of a row given by key or button; the selection moves to the next row.
    void check_row(bool as_expected);
    // Enter on a row: the next row, or after the last the next step.
    void choose_other_point();
    void advance_from(int row);
    void focus_row(int row);
    void take_proposal();
    void repair_found();
    // The row Ctrl+N went to, while the step is still the one it went to.
    bool guided_row(int row) const;
    // The meter follows the selected row: what it takes there, and its value shown in it.
    void meter_follows_row();
    void show_live(const QString& text);
    // The meter's reading for the selected row, unless a reading is typed there.
    void meter_taken(double value, bool ohms);
    // Text typed in a row's entry: it wins over the meter for that row.
    bool typed_in(int row) const;
    // What an empty entry shows: the meter's reading kept at its point, if any.
    QString kept_placeholder(int row) const;
    // What to measure next, for the session as it is now: asked on the guide's thread.
    void request_proposal();
    // What waited for the jog's end, once no jog runs.
    void catch_up();
    // The verdicts, the suspects and the rings now, or at the jog's end while the motors turn.
    void show_readings();
    void proposal_ready(const diagnosis::Proposal& proposal);
    QStringList guide_lines() const;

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
    QAction* take_proposal_ = nullptr;
    int proposed_step_ = -1;
    std::string proposed_point_;
    std::optional<diagnosis::Proposal> proposal_; // none until the guide's first answer
    std::pair<int, std::string> guided_{-1, {}};  // the step and point Ctrl+N went to last
    bool take_when_proposed_ = false;             // Enter in that row waits for the guide
    bool jogging_ = false;
    bool verdicts_due_ = false; // readings came during a jog
    // The row a button gave a reading in during a jog, until the selection moves otherwise.
    int select_due_ = -1;
    bool proposing_ = false;    // a proposal is being worked out
    bool proposal_due_ = false; // the session changed meanwhile
    long proposals_ = 0;
    QThread guide_thread_;
    QObject* guide_context_ = nullptr; // lives on guide_thread_
    QSize screen_size_;
    double min_scale_ = 1.0;
    double max_scale_ = 1.0;
    fit::Shape shape_ = fit::Shape::Wide;
    QLabel* step_title_ = nullptr;
    QTableWidget* list_ = nullptr;
    QPlainTextEdit* suspects_ = nullptr;
    QLabel* summary_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* open_ = nullptr;
    QPushButton* report_ = nullptr;
    QPushButton* repaired_ = nullptr;
    QPushButton* new_session_ = nullptr;
    QDoubleSpinBox* supply_ = nullptr;
    QLineEdit* board_name_ = nullptr;
    QLabel* keep_note_ = nullptr;
    FileChooser choose_file_;
    KeptChooser choose_kept_;
    ErrorSink* errors_ = nullptr;
    bool real_port_ = false;
    int step_ = 0;
    std::vector<const diagnosis::Point*> rows_;   // the check list's points, row by row
    std::set<std::pair<int, std::string>> added_; // other points given a row, by step
    QComboBox* other_ = nullptr;
    session::BenchSession bench_;
    session::Keeper* keeper_ = nullptr;
    // Why the text in an entry of this step's list is no reading, by point.
    QHash<QString, QString> refused_;
    long changes_shown_ = 0;
    board::Overlay overlay_;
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

// Ties the board window to the main window: the main window's menu entry and shortcut open it,
// the jog tick chosen in either is the one both show, and the session follows the port box.
void link_board_view(TForm1& form, BoardView& view);

} // namespace qor
