/*
 * Builds the main window at fixed pixel positions and ties its controls to the objects that do the
 * work: navigator_ for the steps, jog_ for motors and spindle, monitor_ for the pins, status_ for
 * the title and the address box's mark. Clicks run through handle, which gives errors to the sink;
 * timer ticks run through tick, which turns a failure into window status instead. The port's
 * address is read from Edit1 on demand, so build() has to come before any use of the port. Timer1
 * drives a jog and Timer2 the poll, and phase_poll keeps the two apart.
 */
#include "ui/tform1.h"

#include "jog/jog_ticks.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QToolTip>

#include <algorithm>

namespace qor {

namespace {

// Holds Panel1, the lowest and widest control: it ends at x = 4 + 502 = 506 and y = 144 + 502 =
// 646.
constexpr int kClientWidth = 512;
constexpr int kClientHeight = 649;
const QColor kErrorBase(255, 200, 200);

// Margin and indent are zero, so the text starts exactly at x, y.
QLabel* make_label(QWidget* parent, const QString& text, int x, int y, int w, int h) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(x, y, w, h);
    label->setMargin(0);
    label->setIndent(0);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// A label that sizes itself to its text, growing to the right.
void set_autosized(QLabel* label, const QString& text) {
    if (label->text() == text)
        return; // the poll sets the same value a hundred times a second
    label->setText(text);
    // Only the width follows the text: Label5 is made 6 pixels wide for "0" and has to grow for
    // "255", while its height stays 13.
    label->resize(label->sizeHint().width(), label->height());
}

QPushButton* make_button(QWidget* parent, const QString& text, int x, int y, int w, int h) {
    auto* button = new PushButton(text, parent);
    button->setGeometry(x, y, w, h);
    return button;
}

} // namespace

QFont window_font() {
    // Worked out once, so the font file is registered with Qt a single time however often the font
    // is asked for.
    static const QString family = [] {
        const QString wine = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
        if (QFile::exists(wine)) {
            const int id = QFontDatabase::addApplicationFont(wine);
            // A file that fails to load gives an empty list, and the plain family name below is
            // used.
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty())
                return families.first();
        }
        return QStringLiteral("Tahoma");
    }();
    QFont font;
    font.setFamilies({family, QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    // Sized in pixels, not points, because the controls have fixed pixel boxes that do not grow
    // with the screen's resolution.
    font.setPixelSize(11);
    return font;
}

QColor TForm1::clBtnFace() {
    return QApplication::palette().color(QPalette::Button);
}

TForm1::TForm1(PortIo& io, ErrorSink& errors, QWidget* parent)
    // The jog timer is made first: the sequencer's switch holds it.
    : QWidget(parent), Timer1(new GridTimer(this)), errors_(errors),
      port_(io, [this] { return Edit1->text().toStdString(); }), navigator_(*this, port_),
      monitor_(port_, *this), jog_timer_(*Timer1), jog_(port_, jog_timer_) {
    build();
    // Called by hand: the box got its first text before textChanged was connected, so that text
    // has not been checked yet.
    Edit1Change();
    Timer2->start();
    // An error here is shown like any other, and the window still opens.
    handle([this] { FormCreate(); });
}

TForm1::~TForm1() {
    // Children lose focus while QWidget's destructor deletes them; their signals must not reach
    // this half-destroyed window.
    disconnect(Edit1, nullptr, this, nullptr);
    FormDestroy();
}

// The handlers and names need the controls to exist, and build_menu reads Timer1's interval to
// mark the current entry, so it follows build_timers.
void TForm1::build() {
    build_controls();
    connect_handlers();
    name_controls();
    build_timers();
    build_menu();
}

void TForm1::build_controls() {
    setWindowTitle(status_.title());
    setFont(window_font());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, clBtnFace());
    setPalette(pal);
    setAutoFillBackground(true);
    resize(kClientWidth, kClientHeight);

    Memo1 = new QPlainTextEdit(QStringLiteral("Memo1"), this);
    Memo1->setGeometry(4, 8, 501, 105);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setTabChangesFocus(true);

    Label4 = make_label(this, QStringLiteral("контакты LPT"), 104, 114, 70, 13);
    Label3 = make_label(this, QStringLiteral("порт"), 4, 120, 24, 13);
    Edit1 = new QLineEdit(QStringLiteral("888"), this);
    Edit1->setGeometry(32, 120, 33, 21);
    Edit1->setTextMargins(0, 0, 0, 0);

    // The pins run from the highest at the left to the lowest at the right. A step of 12 with a
    // width of 13 makes neighbours share a border: kLastPin is at x = 180, the next at 192. They
    // are stored by data bit, not by pin number.
    for (int pin = kLastPin; pin >= kFirstPin; --pin) {
        auto* panel = new ClickPanel(QString::number(pin), this);
        panel->setGeometry(180 + (kLastPin - pin) * 12, 120, 13, 17);
        panel->set_colour(clBtnFace());
        pins_[static_cast<std::size_t>(bit_of_pin(pin))] = panel;
    }
    // The named members point to the same panels, in bit order: Panel2 is bit 0 and Panel9 is bit
    // 7.
    Panel2 = pins_[0];
    Panel3 = pins_[1];
    Panel4 = pins_[2];
    Panel5 = pins_[3];
    Panel6 = pins_[4];
    Panel7 = pins_[5];
    Panel8 = pins_[6];
    Panel9 = pins_[7];

    Label5 = make_label(this, QStringLiteral("0"), 280, 120, 6, 13);
    Button1 = make_button(this, QStringLiteral("<<--Назад"), 316, 120, 61, 17);
    Label1 = make_label(this, QStringLiteral("ШАГ: "), 384, 124, 30, 13);
    Label2 = make_label(this, QStringLiteral("0"), 420, 124, 6, 13);
    Button2 = make_button(this, QStringLiteral("Далее  -->>"), 436, 120, 69, 17);
    Label6 = make_label(this, QStringLiteral("можно нажать"), 104, 126, 73, 13);

    Panel1 = new ClickPanel(QStringLiteral("Panel1"), this);
    Panel1->setGeometry(4, 144, 502, 502);
    Panel1->set_colour(clBtnFace());
    Image1 = new PictureBox(Panel1);
    // Inset by 1 in a panel of 502, the picture leaves a one-pixel edge all round.
    Image1->setGeometry(1, 1, 500, 500);

    // Made after Image1 with the same parent, so these controls lie above the picture; made before
    // it, they would be covered.
    Button3 = make_button(Panel1, QStringLiteral("<<  X"), 76, 80, 75, 25);
    Button4 = make_button(Panel1, QStringLiteral("X >>"), 156, 80, 75, 25);
    Button5 = make_button(Panel1, QStringLiteral("<< Y"), 76, 124, 75, 25);
    Button6 = make_button(Panel1, QStringLiteral("Y >>"), 156, 124, 75, 25);
    Button7 = make_button(Panel1, QStringLiteral("<< Z"), 76, 172, 75, 25);
    Button8 = make_button(Panel1, QStringLiteral("Z >>"), 156, 172, 75, 25);
    CheckBox1 = new QCheckBox(QStringLiteral("включить шпиндель"), Panel1);
    CheckBox1->setGeometry(84, 220, 137, 17);
    // Without its own background the picture would show through behind the caption.
    CheckBox1->setAutoFillBackground(true);
}

void TForm1::connect_handlers() {
    // Enter or leaving the box commits the address and drops the undo history, which would
    // otherwise grow with every key typed into the box for as long as the program runs.
    connect(Edit1, &QLineEdit::editingFinished, this, [this] {
        // setText moves the cursor to the end, so its place is kept and put back. The text is the
        // same, so textChanged does not fire.
        const int cursor = Edit1->cursorPosition();
        Edit1->setText(Edit1->text());
        Edit1->setCursorPosition(cursor);
    });
    connect(Edit1, &QLineEdit::textChanged, this, &TForm1::Edit1Change);
    Edit1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Edit1, &QLineEdit::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = Edit1Menu();
        // A new menu is made for each request and popup() returns at once, so the menu has to
        // delete itself on closing.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(Edit1->mapToGlobal(at));
    });
    for (int pin = kFirstPin; pin <= kLastPin; ++pin)
        connect(pin_panel(pin), &ClickPanel::clicked, this, [this, pin] { PanelClick(pin); });
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
    connect(Button7, &QPushButton::clicked, this, &TForm1::Button7Click);
    connect(Button8, &QPushButton::clicked, this, &TForm1::Button8Click);
    connect(CheckBox1, &QCheckBox::toggled, this, &TForm1::CheckBox1Click);
    // A window shortcut, so Esc stops the motors whichever control of this window has the focus.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &TForm1::EscapeKey);

    // Each call places the second control right after the first, so the calls follow the chain in
    // order, from the jog buttons to the address box.
    setTabOrder(Button3, Button4);
    setTabOrder(Button4, Button5);
    setTabOrder(Button5, Button6);
    setTabOrder(Button6, Button7);
    setTabOrder(Button7, Button8);
    setTabOrder(Button8, CheckBox1);
    setTabOrder(CheckBox1, Memo1);
    setTabOrder(Memo1, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Edit1);
    Memo1->setFocus();
}

void TForm1::name_controls() {
    const std::pair<QObject*, const char*> names[] = {
        {Memo1, "Memo1"},     {Label1, "Label1"},   {Label2, "Label2"},      {Label3, "Label3"},
        {Label4, "Label4"},   {Label5, "Label5"},   {Label6, "Label6"},      {Edit1, "Edit1"},
        {Panel1, "Panel1"},   {Panel2, "Panel2"},   {Panel3, "Panel3"},      {Panel4, "Panel4"},
        {Panel5, "Panel5"},   {Panel6, "Panel6"},   {Panel7, "Panel7"},      {Panel8, "Panel8"},
        {Panel9, "Panel9"},   {Image1, "Image1"},   {Button1, "Button1"},    {Button2, "Button2"},
        {Button3, "Button3"}, {Button4, "Button4"}, {Button5, "Button5"},    {Button6, "Button6"},
        {Button7, "Button7"}, {Button8, "Button8"}, {CheckBox1, "CheckBox1"}};
    for (const auto& [object, name] : names)
        object->setObjectName(QLatin1String(name));
    setObjectName(QStringLiteral("Form1"));
}

void TForm1::build_timers() {
    // Both timers tick on an absolute grid, so a late tick does not delay the rest of a run.
    Timer1->setInterval(1);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &GridTimer::timeout, this, &TForm1::Timer1Timer);
    Timer2 = new GridTimer(this);
    Timer2->setInterval(10);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    connect(Timer2, &GridTimer::timeout, this, &TForm1::Timer2Timer);
    // Each start of a run gives the jog a new grid, and the poll is moved to suit it.
    connect(Timer1, &GridTimer::running, this, [this](bool on) {
        if (on)
            phase_poll();
    });
}

// While the motors turn, the poll (and the repaint of the lines it shows) comes just after a
// jog tick, never on one: every tenth tick was late by the poll's work. So it has most of the
// tick to itself, and the jog timer, made first, is served first when both are due at once.
// With the jog's ticks of 1, 5 or 20 ms the poll's 10 ms grid keeps clear of them all.
void TForm1::phase_poll() {
    // An idle jog timer has no ticks to keep clear of, and a poll stopped for a minimized window
    // must not be started from here. Example: with 5 ms ticks from time t, they fall on t, t+5,
    // t+10, and the polls on the 10 ms marks plus kPollAfterTickNs, so the gap to the tick before
    // stays the same.
    if (Timer1->isActive() && Timer2->isActive())
        Timer2->start_from(Timer1->origin_ns() + kPollAfterTickNs);
}

void TForm1::build_menu() {
    ContextMenu = new QMenu(this);
    BoardAction = ContextMenu->addAction(QStringLiteral("Плата: показания и неисправности"));
    BoardAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    BoardAction->setShortcutContext(Qt::WindowShortcut);
    // The shortcut works wherever the focus is in this window.
    addAction(BoardAction);
    connect(BoardAction, &QAction::triggered, this, &TForm1::board_view_requested);
    QMenu* ticks = ContextMenu->addMenu(QStringLiteral("Такт шага мотора"));
    JogTickActions = new QActionGroup(this);
    // The action keeps its ms as data, by which set_jog_tick finds the entry to mark.
    for (int ms : kJogTicks) {
        QAction* action = ticks->addAction(QStringLiteral("%1 мс").arg(ms));
        action->setCheckable(true);
        action->setData(ms);
        action->setChecked(ms == Timer1->interval());
        JogTickActions->addAction(action);
        connect(action, &QAction::triggered, this, [this, ms] { set_jog_tick(ms); });
    }
}

void TForm1::contextMenuEvent(QContextMenuEvent* event) {
    ContextMenu->exec(event->globalPos());
}

void TForm1::set_jog_tick(int ms) {
    Timer1->setInterval(ms);
    // A change during a run starts the jog's grid anew, so the poll has to be placed against the
    // new origin. An idle timer just keeps the interval for the next run.
    if (Timer1->isActive()) {
        Timer1->start();
        phase_poll();
    }
    // The marks follow ms and not the click, so a call from code leaves the menu right too.
    // setChecked does not emit triggered, so this does not call itself again.
    for (QAction* action : JogTickActions->actions())
        action->setChecked(action->data().toInt() == ms);
    emit jog_tick_changed(ms);
}

void TForm1::FormCreate() {
    navigator_.start();
}

void TForm1::FormDestroy() {
    navigator_.finish();
}

// For what the person does: one action, at most one error given to the sink.
void TForm1::handle(const std::function<void()>& fn) {
    run_guarded(errors_, fn);
}

// For the timers, which may fail at every tick: the outcome goes to status_, not to the sink.
// Success is passed on as an empty string, so status_ also learns when a failure has ended.
void TForm1::tick(const std::function<void()>& fn) {
    const std::optional<QString> failure = failure_of(fn);
    show_status(status_.tick_ended(failure ? box_text(*failure) : QString()));
}

void TForm1::set_simulated(const QString& why) {
    show_status(status_.set_simulated(why));
}

// True when the box holds an address equal to the base of a listed port. Text that gives no
// address counts as not found; past the early return the optional is filled.
bool TForm1::port_found() const {
    std::optional<std::int32_t> address;
    if (failure_of([&] { address = port_.address(); }))
        return false;
    const QList<WindowStatus::PortEntry>& ports = status_.ports();
    return std::any_of(ports.begin(), ports.end(),
                       [&](const WindowStatus::PortEntry& p) { return p.base == *address; });
}

void TForm1::set_fault(const QString& fault) {
    show_status(status_.set_fault(fault));
}

void TForm1::set_ports(const std::vector<ParallelPort>& ports) {
    QList<WindowStatus::PortEntry> entries;
    for (const ParallelPort& port : ports)
        entries.push_back({QStringLiteral("parport%1").arg(port.index), port.base});
    show_status(status_.set_ports(entries));
    // The box's text is unchanged but port_found() may now answer otherwise, so the check is
    // repeated and port_changed goes out again.
    Edit1Change();
}

// The caller owns the menu. Picking a port writes its base in decimal, 0x378 as "888", and goes on
// through textChanged as if typed.
QMenu* TForm1::Edit1Menu() {
    QMenu* menu = Edit1->createStandardContextMenu();
    menu->addSeparator();
    if (status_.ports().isEmpty())
        menu->addAction(QStringLiteral("параллельные порты не найдены"))->setEnabled(false);
    for (const WindowStatus::PortEntry& port : status_.ports()) {
        QAction* pick = menu->addAction(WindowStatus::port_line(port));
        // The base is copied, so the entry does not depend on the port list staying as it was
        // while the menu is open.
        connect(pick, &QAction::triggered, this,
                [this, base = port.base] { Edit1->setText(QString::number(base)); });
    }
    return menu;
}

// Runs at each change of the text, so half-typed addresses pass through too. The port is asked
// whether it answers only when the text gave an address; port_changed is emitted either way.
void TForm1::Edit1Change() {
    std::optional<std::int32_t> address;
    const std::optional<QString> failure = failure_of([&] { address = port_.address(); });
    show_status(status_.box_changed(failure ? box_text(*failure) : QString(), address,
                                    address && port_.answers(*address)));
    emit port_changed();
}

// Brings the window in line with status_, doing no more than the change calls for: None ends here,
// and Shown renews the tooltip and title but leaves the box's colour.
void TForm1::show_status(WindowStatus::Change change) {
    using Change = WindowStatus::Change;
    if (change == Change::None)
        return;
    if (change != Change::Shown) {
        QPalette pal = Edit1->palette();
        pal.setColor(QPalette::Base,
                     status_.marked() ? kErrorBase : QApplication::palette().color(QPalette::Base));
        Edit1->setPalette(pal);
    }
    Edit1->setToolTip(status_.tooltip());
    setWindowTitle(status_.title());
    if (change == Change::Cleared)
        QToolTip::hideText();
    else if (change == Change::Marked && isVisible())
        QToolTip::showText(Edit1->mapToGlobal(QPoint(0, Edit1->height())), status_.tooltip(),
                           Edit1);
}

void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    // status_ is told whether the poll is running, and only its answer starts or stops Timer2.
    switch (status_.window_state_changed(isMinimized(), Timer2->isActive())) {
    case WindowStatus::Poll::Stop:
        Timer2->stop();
        break;
    case WindowStatus::Poll::PollNowAndStart:
        // Polls once directly, so a restored window shows the present pins without waiting for the
        // first tick. start() then lays a grid of its own, which phase_poll moves clear of a jog
        // that may be running.
        Timer2Timer();
        Timer2->start();
        phase_poll();
        break;
    case WindowStatus::Poll::Keep:
        break;
    }
}

void TForm1::Button1Click() {
    handle([this] { navigator_.back(); });
}
void TForm1::Button2Click() {
    handle([this] { navigator_.next(); });
}
void TForm1::Button3Click() {
    jog(Axis::X, Direction::Back);
}
void TForm1::Button4Click() {
    jog(Axis::X, Direction::Forward);
}
void TForm1::Button5Click() {
    jog(Axis::Y, Direction::Back);
}
void TForm1::Button6Click() {
    jog(Axis::Y, Direction::Forward);
}
void TForm1::Button7Click() {
    jog(Axis::Z, Direction::Back);
}
void TForm1::Button8Click() {
    jog(Axis::Z, Direction::Forward);
}
// The six buttons meet here. The call runs under handle, while the later steps of the run come
// from Timer1Timer and report through tick.
void TForm1::jog(Axis axis, Direction direction) {
    handle([this, axis, direction] { jog_.jog(axis, direction); });
}
void TForm1::CheckBox1Click() {
    // toggled comes after the box has changed, so isChecked() is the state asked for.
    handle([this] { jog_.set_spindle(CheckBox1->isChecked()); });
}
void TForm1::PanelClick(int pin) {
    handle([this, pin] { monitor_.toggle(pin); });
}
void TForm1::EscapeKey() {
    handle([this] { jog_.stop(); });
}
void TForm1::Timer1Timer() {
    tick([this] { jog_.tick(); });
}
void TForm1::Timer2Timer() {
    tick([this] { monitor_.poll(); });
}

void TForm1::set_instructions(const QStringList& lines) {
    Memo1->setPlainText(lines.join('\n'));
}

void TForm1::set_step_number(const QString& caption) {
    set_autosized(Label2, caption);
    // The number comes from navigator_, not from the caption, so navigator_ has to hold the new
    // step before it calls this.
    emit step_entered(navigator_.step_no());
}

void TForm1::show_picture(const QImage& picture) {
    Image1->set_picture(picture);
}

void TForm1::show_jog_controls(bool visible) {
    // The casts give the list one element type, which the braces need to be deduced.
    for (QWidget* w : {static_cast<QWidget*>(Button3), static_cast<QWidget*>(Button4),
                       static_cast<QWidget*>(Button5), static_cast<QWidget*>(Button6),
                       static_cast<QWidget*>(Button7), static_cast<QWidget*>(Button8),
                       static_cast<QWidget*>(CheckBox1)})
        w->setVisible(visible);
}

void TForm1::set_value_caption(int value) {
    set_autosized(Label5, QString::number(value));
}

// The panel's colour is the only record of the state kept here; pin_red reads it back by comparing
// with the same clRed().
void TForm1::set_pin_red(int pin, bool red) {
    pin_panel(pin)->set_colour(red ? clRed() : clBtnFace());
}

bool TForm1::pin_red(int pin) const {
    return pin_panel(pin)->colour() == clRed();
}

void TForm1::show_spindle(bool on) {
    // Nothing to do when the box already agrees, as after the person's own click.
    if (CheckBox1->isChecked() == on)
        return;
    // Only the user's own click writes the spindle byte.
    const QSignalBlocker quiet(CheckBox1);
    CheckBox1->setChecked(on);
}

} // namespace qor
