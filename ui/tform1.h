#pragma once

#include "jog/jog.h"
#include "panel/monitor.h"
#include "port/detect.h"
#include "port/port.h"
#include "procedure/navigator.h"
#include "status/window_status.h"
#include "timer/grid_timer.h"
#include "ui/error_box.h"
#include "ui/jog_timer.h"
#include "ui/widgets.h"

#include <QWidget>

#include <array>
#include <memory>

class QAction;
class QActionGroup;
class QCheckBox;
class QLabel;
class QMenu;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace qor {

// The main window: every control at its fixed place, and every handler. Errors a handler
// raises go to the error sink; errors of timer ticks mark the port box instead, so that a
// box being retyped does not raise a modal box every few milliseconds.
class TForm1 : public QWidget, private StepDisplay, private Indicators {
    Q_OBJECT
public:
    TForm1(PortIo& io, ErrorSink& errors, QWidget* parent = nullptr);
    ~TForm1() override;

    // Where the poll falls after each jog tick while the motors turn.
    static constexpr qint64 kPollAfterTickNs = 200000;

    // Controls, named as in the layout.
    QPlainTextEdit* Memo1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLineEdit* Edit1 = nullptr;
    ClickPanel* Panel1 = nullptr;
    ClickPanel* Panel2 = nullptr;
    ClickPanel* Panel3 = nullptr;
    ClickPanel* Panel4 = nullptr;
    ClickPanel* Panel5 = nullptr;
    ClickPanel* Panel6 = nullptr;
    ClickPanel* Panel7 = nullptr;
    ClickPanel* Panel8 = nullptr;
    ClickPanel* Panel9 = nullptr;
    PictureBox* Image1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* Button5 = nullptr;
    QPushButton* Button6 = nullptr;
    QPushButton* Button7 = nullptr;
    QPushButton* Button8 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    GridTimer* Timer1 = nullptr;
    GridTimer* Timer2 = nullptr;
    // The window's context menu (a right click where no control has a menu of its own): the
    // board window, with its shortcut, and the jog tick.
    QMenu* ContextMenu = nullptr;
    QAction* BoardAction = nullptr;
    QActionGroup* JogTickActions = nullptr;

    // The panel of LPT pin 2..9.
    ClickPanel* pin_panel(int pin) const {
        return pins_[static_cast<std::size_t>(bit_of_pin(pin))];
    }

    // Handlers, each run through the error sink.
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    // One motor's run, as its button starts it.
    void jog(Axis axis, Direction direction);
    void CheckBox1Click();
    void PanelClick(int pin);
    // Escape: a running jog stops at once, as its last tick would stop it.
    void EscapeKey();
    // Timer ticks: failures mark the port box and are cleared by the next tick that succeeds.
    void Timer1Timer();
    void Timer2Timer();
    // The port box's text changed: its mark, tooltip and the title describe the new text.
    void Edit1Change();

    // The jog timer's interval in ms; a run under way goes on at the new pace at once.
    void set_jog_tick(int ms);
    int jog_tick() const { return Timer1->interval(); }

    StepNavigator& procedure() { return navigator_; }
    ErrorSink& error_sink() { return errors_; }
    JogSequencer& jog() { return jog_; }
    Port& port() { return port_; }

    // The message of the last failed tick while the port box is marked; empty otherwise.
    QString tick_error() const { return status_.tick_error(); }

    // The bytes go to the simulated board, for the reason given: the title says so in short,
    // the port box's tooltip at length. Empty: a real port, and the plain title.
    void set_simulated(const QString& why);
    // The simulated board's training faults ("VT7@open"), named in the title; empty: none.
    void set_fault(const QString& fault);

    // The machine's parallel ports: the port box's tooltip and menu list them.
    void set_ports(const std::vector<ParallelPort>& ports);
    // Whether the port box holds the address of one of the machine's parallel ports.
    bool port_found() const;
    // The port box's context menu: Qt's edit actions, then one action per port that puts its
    // address in the box. The caller owns it.
    QMenu* Edit1Menu();

    // The title's note while the program drives the simulated board.
    static QString simulated_note() { return WindowStatus::simulated_note(); }

    static QColor clBtnFace();
    static QColor clRed() { return QColor(255, 0, 0); }

signals:
    void board_view_requested();
    void jog_tick_changed(int ms);
    void step_entered(int step);
    // The port box's text or the machine's ports changed.
    void port_changed();

private:
    void build();
    void build_controls();
    void connect_handlers();
    void name_controls();
    void build_timers();
    void phase_poll();
    void build_menu();
    void FormCreate();
    void FormDestroy();
    void handle(const std::function<void()>& fn);
    void tick(const std::function<void()>& fn);
    // Shows what changed in the title and the port box.
    void show_status(WindowStatus::Change change);

protected:
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // StepDisplay
    void set_instructions(const QStringList& lines) override;
    void set_step_number(const QString& caption) override;
    void show_picture(const QImage& picture) override;
    void show_jog_controls(bool visible) override;
    // Indicators
    void set_value_caption(int value) override;
    void set_pin_red(int pin, bool red) override;
    bool pin_red(int pin) const override;
    void show_spindle(bool on) override;

    ErrorSink& errors_;
    Port port_;
    StepNavigator navigator_;
    DataLineMonitor monitor_;
    JogTimerSwitch jog_timer_;
    JogSequencer jog_;
    std::array<ClickPanel*, 8> pins_{};
    WindowStatus status_;
};

// The window's font: Tahoma at 11 pixels where it can be found, a close sans face otherwise.
QFont window_font();

} // namespace qor
