/*
 * Drives the main window, TForm1, against an in-memory port and a sink that collects messages, so
 * each test can compare three things: what the window shows, which bytes reached address 0x378,
 * and which errors were reported. Tests either call the button and timer handlers directly or send
 * Qt mouse and key events. Entering a step sets its text, number and picture and writes its byte,
 * while the pin panels and the value label change only when Timer2Timer reads the port back. Tests
 * therefore poll by hand before looking at colours. A few tests build their own window or let the
 * real timers run.
 */
#include "fake_system.h"
#include "fixtures.h"
#include "port/hardware.h"
#include "port/memory_port.h"
#include "ui/error_box.h"
#include "ui/tform1.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleHints>
#include <QWindow>
#include <QtTest>

#include <unistd.h>

using namespace qor;

namespace {

// Keeps the messages as they were passed in and returns at once, so a failing action cannot block
// a test on a modal box. The full stop that MessageBoxSink adds on screen is absent here.
class RecordingSink : public ErrorSink {
public:
    void show_error(const QString& message) override { messages << message; }
    QStringList messages;
};

// Tries each widget type that has a caption in turn. Any other type, such as the memo or the
// image, yields an empty string.
QString caption_of(QWidget* w) {
    if (auto* b = qobject_cast<QPushButton*>(w))
        return b->text();
    if (auto* c = qobject_cast<QCheckBox*>(w))
        return c->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* p = qobject_cast<ClickPanel*>(w))
        return p->caption();
    return QString();
}

} // namespace

class TestForm : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void layout_data();
    void layout();
    void window();
    void tab_order_and_focus();
    void panels_follow_each_step();
    void panel_click_flips_line();
    void broken_box_marks_instead_of_boxes();
    void click_with_broken_box_shows_one_error();
    void port_held_by_another_program();
    void double_click_flips_a_line_once();
    void simulated_board_says_so();
    void no_polling_while_minimized();
    void port_box_commits_on_enter();
    void start_without_pictures();
    void picture_folder_faults_data();
    void picture_folder_faults();
    void real_jog_run_ends_by_itself();
    void second_press_keeps_timer_running();
    void poll_keeps_clear_of_the_jog_ticks();
    void jog_buttons_data();
    void jog_buttons();
    void spindle_switch_unchanged_until_a_poll();

private:
    // Presses Next or Back once per step, so every step on the way is really entered, with its
    // writes and possible errors: from step 0, goto_step(14) makes 14 presses. Tests that count
    // writes clear the log afterwards. n has to be a step the buttons can reach, or the loop does
    // not end.
    void goto_step(int n) {
        while (form->procedure().step_no() < n)
            form->Button2Click();
        while (form->procedure().step_no() > n)
            form->Button1Click();
    }

    std::unique_ptr<fixtures::PictureFolder> folder;
    std::unique_ptr<MemoryPort> io;
    std::unique_ptr<RecordingSink> sink;
    std::unique_ptr<TForm1> form;
};

// Qt Test calls this before every test function and every data row, so each starts at step 0 with
// a new window, port and message list. The picture folder comes first because the window already
// loads a picture while it is being constructed.
void TestForm::init() {
    folder = std::make_unique<fixtures::PictureFolder>();
    io = std::make_unique<MemoryPort>();
    sink = std::make_unique<RecordingSink>();
    form = std::make_unique<TForm1>(*io, *sink);
    form->Timer2->stop(); // tests drive the poll themselves
}

// The window was built on references to the port and the sink, so it has to go before them.
void TestForm::cleanup() {
    form.reset();
    sink.reset();
    io.reset();
    folder.reset();
}

// Geometry is relative to the parent: rows with in_panel1 set are measured inside Panel1, the
// others inside the window. The two flags tell whether the widget shows at steps 14 and 15, which
// is where the jog controls differ from the rest.
void TestForm::layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("in_panel1");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("shown_at_14");
    QTest::addColumn<bool>("shown_at_15");
    auto row = [](const char* name, bool in_panel, QRect r, QString caption, bool s14 = true,
                  bool s15 = true) {
        QTest::newRow(name) << QString(name) << in_panel << r << caption << s14 << s15;
    };
    row("Memo1", false, {4, 8, 501, 105}, "");
    row("Label4", false, {104, 114, 70, 13}, "контакты LPT");
    row("Label3", false, {4, 120, 24, 13}, "порт");
    row("Edit1", false, {32, 120, 33, 21}, "888");
    // The panels run from pin 9 on the left to pin 2 on the right, 12 pixels apart: pin 9 sits at
    // x = 180 and pin 2 at 180 + 7 * 12 = 264. Each is 13 wide, so neighbours overlap by one
    // pixel.
    for (int pin = 9; pin >= 2; --pin) {
        static QByteArray names[10];
        names[pin] = "Panel" + QByteArray::number(pin);
        row(names[pin].constData(), false, {180 + (9 - pin) * 12, 120, 13, 17},
            QString::number(pin));
    }
    row("Button1", false, {316, 120, 61, 17}, "<<--Назад");
    row("Label1", false, {384, 124, 30, 13}, "ШАГ: ");
    row("Button2", false, {436, 120, 69, 17}, "Далее  -->>");
    row("Label6", false, {104, 126, 73, 13}, "можно нажать");
    row("Panel1", false, {4, 144, 502, 502}, "Panel1");
    row("Image1", true, {1, 1, 500, 500}, "");
    row("Button3", true, {76, 80, 75, 25}, "<<  X", false);
    row("Button4", true, {156, 80, 75, 25}, "X >>", false);
    row("Button5", true, {76, 124, 75, 25}, "<< Y", false);
    row("Button6", true, {156, 124, 75, 25}, "Y >>", false);
    row("Button7", true, {76, 172, 75, 25}, "<< Z", false);
    row("Button8", true, {156, 172, 75, 25}, "Z >>", false);
    row("CheckBox1", true, {84, 220, 137, 17}, "включить шпиндель", false);
}

void TestForm::layout() {
    QFETCH(QString, name);
    QFETCH(bool, in_panel1);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(bool, shown_at_14);
    QFETCH(bool, shown_at_15);
    auto* w = form->findChild<QWidget*>(name);
    QVERIFY2(w, qPrintable(name));
    QCOMPARE(w->parentWidget(), in_panel1 ? static_cast<QWidget*>(form->Panel1) : form.get());
    QCOMPARE(w->geometry(), geometry);
    // An empty caption in the table means there is nothing to compare, as for Memo1 and Image1.
    if (!caption.isEmpty())
        QCOMPARE(caption_of(w), caption);
    goto_step(14);
    // isVisibleTo answers whether the widget would show if the window did, so the window need not
    // be opened here.
    QCOMPARE(w->isVisibleTo(form.get()), shown_at_14);
    goto_step(15);
    QCOMPARE(w->isVisibleTo(form.get()), shown_at_15);
}

void TestForm::window() {
    QCOMPARE(form->windowTitle(), "test-qor-cnc");
    QCOMPARE(form->size(), QSize(512, 649));
    QCOMPARE(form->font().pixelSize(), 11);
    QVERIFY(form->Timer2->interval() == 10);
    QVERIFY(form->Timer1->interval() == 1 && !form->Timer1->isActive());
    QVERIFY(form->Memo1->lineWrapMode() == QPlainTextEdit::WidgetWidth);
    QVERIFY(!form->Memo1->isReadOnly());
    QCOMPARE(form->Memo1->toPlainText().split('\n').size(), 4);
    QCOMPARE(form->Label2->text(), "0");
    QVERIFY(!form->Image1->picture().isNull());
    QVERIFY(sink->messages.isEmpty());
    // Nothing moves when the window is resized.
    form->resize(300, 300);
    QCOMPARE(form->Button2->geometry(), QRect(436, 120, 69, 17));
    QCOMPARE(form->Panel1->geometry(), QRect(4, 144, 502, 502));
    // Labels grow with their numbers.
    goto_step(12);
    // Step 12 has two digits, so a label that kept the width of a single digit would cut the
    // number off.
    QVERIFY(form->Label2->width() > form->Label2->fontMetrics().horizontalAdvance("1"));
}

void TestForm::tab_order_and_focus() {
    goto_step(15);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QList<QWidget*> expected{form->Button3, form->Button4, form->Button5,   form->Button6,
                             form->Button7, form->Button8, form->CheckBox1, form->Memo1,
                             form->Button1, form->Button2, form->Edit1};
    QList<QWidget*> chain;
    QWidget* w = form->Button3;
    // The focus chain is a ring that also holds widgets Tab does not stop at, which are left out.
    // The size limit ends the walk if the ring never leads back to Button3.
    do {
        if (w->focusPolicy() & Qt::TabFocus)
            chain << w;
        w = w->nextInFocusChain();
    } while (w != form->Button3 && chain.size() < 40);
    QCOMPARE(chain, expected);
    for (QWidget* quiet :
         {static_cast<QWidget*>(form->Label5), static_cast<QWidget*>(form->Panel2),
          static_cast<QWidget*>(form->Panel1), static_cast<QWidget*>(form->Image1)})
        QCOMPARE(quiet->focusPolicy(), Qt::NoFocus);
}

void TestForm::panels_follow_each_step() {
    // Indexed by step: steps 1 to 8 raise one data line each, and step 0 and steps 9 to 15 leave
    // them all low.
    const int values[16] = {0, 1, 2, 4, 8, 16, 32, 64, 128, 0, 0, 0, 0, 0, 0, 0};
    for (int n = 0; n <= 15; ++n) {
        goto_step(n);
        form->Timer2Timer();
        QCOMPARE(form->Label5->text(), QString::number(values[n]));
        for (int pin = 2; pin <= 9; ++pin) {
            // Data bit 0 is on pin 2 and bit 7 on pin 9. Step 3 writes 4, which is bit 2, so only
            // the panel for pin 4 turns red.
            const bool on = values[n] & (1 << (pin - 2));
            QCOMPARE(form->pin_panel(pin)->colour(), on ? TForm1::clRed() : TForm1::clBtnFace());
        }
    }
}

void TestForm::panel_click_flips_line() {
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // Drops the writes made so far, so that the exact comparison at the end covers the clicks
    // alone.
    io->clear_log();
    QTest::mouseClick(form->Panel4, Qt::LeftButton);
    // Pin 4 is bit 2, value 4. The byte goes out with the click itself; the colour and the label
    // follow at the next poll.
    QCOMPARE(io->value_at(0x378), 4);
    form->Timer2Timer();
    QCOMPARE(form->Panel4->colour(), TForm1::clRed());
    QCOMPARE(form->Label5->text(), "4");
    QTest::mouseClick(form->Panel4, Qt::LeftButton);
    QCOMPARE(io->value_at(0x378), 0);
    QTest::mouseClick(form->Panel1, Qt::LeftButton); // the picture frame does nothing
    QTest::mouseClick(form->Label4, Qt::LeftButton);
    QVERIFY(io->writes_to(0x378) == (std::vector<std::uint8_t>{4, 0}));
    QVERIFY(sink->messages.isEmpty());
}

void TestForm::broken_box_marks_instead_of_boxes() {
    goto_step(15);
    const QColor normal = form->Edit1->palette().color(QPalette::Base);
    // The run has to start while the box still holds a valid number; only the ticks after that are
    // meant to fail.
    form->Button4Click();
    form->Edit1->setText("");
    io->clear_log();
    for (int i = 0; i < 100; ++i) {
        form->Timer2Timer();
        form->Timer1Timer();
    }
    QVERIFY(sink->messages.isEmpty());
    QVERIFY(io->log().empty());
    // Failures on a timer tick are kept as text for the tooltip and the title. A box would
    // otherwise come up again on every tick.
    QCOMPARE(form->tick_error(), "'' is not a valid integer value.");
    QCOMPARE(form->Edit1->toolTip(), form->tick_error());
    QVERIFY(form->Edit1->palette().color(QPalette::Base) != normal);
    QVERIFY(form->windowTitle().contains("not a valid integer value"));
    // With the 100 ticks above this makes 250, more than the 201 of a complete run. The timer must
    // stay active all the same, because the byte that ends the run has not been written yet.
    for (int i = 0; i < 150; ++i)
        form->Timer1Timer(); // the run's count runs out while the box is still broken
    QVERIFY(form->Timer1->isActive());
    // The box also takes hexadecimal with a leading dollar sign: $378 is 888, the same address as
    // before.
    form->Edit1->setText("$378");
    form->Timer1Timer(); // the stop that failed is written now, then the stage write
    QVERIFY(!form->Timer1->isActive());
    QCOMPARE(io->writes_to(0x378).front(), 0);
    QCOMPARE(io->writes_to(0x378).size(), std::size_t(2));
    // The failure mark is taken off by a poll that succeeds.
    form->Timer2Timer();
    QVERIFY(form->tick_error().isEmpty());
    QVERIFY(form->Edit1->toolTip().isEmpty());
    QCOMPARE(form->Edit1->palette().color(QPalette::Base), normal);
    QCOMPARE(form->windowTitle(), "test-qor-cnc");
}

void TestForm::click_with_broken_box_shows_one_error() {
    // The trailing blank is enough to make the number invalid.
    form->Edit1->setText("888 ");
    io->clear_log();
    form->Button2Click();
    QCOMPARE(sink->messages, QStringList{"'888 ' is not a valid integer value"});
    QCOMPARE(form->Label2->text(), "1"); // the text and number changed before the write
    form->PanelClick(5);
    form->CheckBox1->setChecked(true);
    // The button, the panel and the check box report one error each, so there are three messages,
    // and nothing reaches the port.
    QCOMPARE(sink->messages.size(), 3);
    QVERIFY(io->log().empty());
}

// A second copy beside the first: the window comes up at once with the error, the port box
// stays marked while the other program holds the port, and the port is taken once it lets go.
void TestForm::port_held_by_another_program() {
    fixtures::FakeSystem sys;
    // Makes claiming the port fail for as long as this is set; it is cleared further down, when lp
    // is gone.
    sys.claim_err = ENXIO;
    QTemporaryDir proc;
    // This directory is how lp appears as a driver attached to parport0. It lives under a
    // temporary root, so the machine's real drivers play no part.
    QVERIFY(QDir().mkpath(proc.path() + "/sys/dev/parport/parport0/devices/lp"));
    HardwarePorts ports({{0, 0x378}}, sys, "/dev", proc.path().toStdString(),
                        proc.path().toStdString());
    auto now = std::chrono::steady_clock::time_point{};
    // The ports take their time from this variable, so the test can move past the wait between two
    // tries without sleeping.
    ports.set_clock([&] { return now; });
    RecordingSink errors;
    TForm1 second(ports, errors);
    second.Timer2->stop();
    const QString held = "No access to the parallel port at 0x378: /dev/parport0: the printer "
                         "driver lp holds it (unload it with 'sudo rmmod lp')";
    // Construction reports the failure once through the sink; the later poll puts the same text
    // into the title and adds no box.
    QCOMPARE(errors.messages, QStringList{held});
    QCOMPARE(second.procedure().step_no(), 0);
    second.Timer2Timer();
    QCOMPARE(second.tick_error(), held);
    QCOMPARE(second.windowTitle(), "test-qor-cnc — " + held);
    QVERIFY(sys.calls.isEmpty()); // not even a try while lp is listed
    // lp unloaded: the port is taken at the next try, and step 0's byte goes out first.
    QVERIFY(QDir(proc.path() + "/sys/dev/parport/parport0/devices/lp").removeRecursively());
    sys.claim_err = 0;
    now += std::chrono::seconds(1);
    second.Timer2Timer();
    QVERIFY(second.tick_error().isEmpty());
    QVERIFY(ports.access(0x378) == HardwarePorts::Access::Ppdev);
    // The first four calls belong to taking the port. After them the pending byte 0 has to be
    // written before the data lines are read, otherwise the poll would show a state the program
    // had not set.
    QCOMPARE(sys.calls.mid(4), QStringList({"ioctl 7 PPWDATA 0", "ioctl 7 PPRDATA"}));
    // The label shows 90 although 0 was written, so it displays what the port returns and not the
    // last byte sent.
    QCOMPARE(second.Label5->text(), "90");
}

// Two presses in quick succession through the window system, as a mouse makes them: Qt makes
// the second a double-click, which is not a second click on a pin panel.
void TestForm::double_click_flips_a_line_once() {
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QWindow* window = form->windowHandle();
    const QPoint at = form->Panel4->mapTo(form.get(), form->Panel4->rect().center());
    form->Timer2Timer();
    QCOMPARE(io->value_at(0x378), 0);
    // If both presses counted, the line would flip twice and end at 0 again; the 4 below shows
    // that just one did.
    QTest::mouseDClick(window, Qt::LeftButton, {}, at);
    form->Timer2Timer();
    QCOMPARE(io->value_at(0x378), 4);
    QVERIFY(form->Panel4->colour() == TForm1::clRed());
    // A click well after that is a click again.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    QCOMPARE(io->value_at(0x378), 0);
    // Buttons count every press.
    goto_step(2);
    const QPoint next = form->Button2->mapTo(form.get(), form->Button2->rect().center());
    // Here both presses have to count, so step 2 becomes step 4.
    QTest::mouseDClick(window, Qt::LeftButton, {}, next);
    QCOMPARE(form->procedure().step_no(), 4);
}

// On the simulated board the title says so; a tick failure takes the title's place while it
// lasts, and the note comes back when it clears.
void TestForm::simulated_board_says_so() {
    QCOMPARE(form->windowTitle(), "test-qor-cnc");
    QVERIFY(form->Edit1->toolTip().isEmpty());
    const QString why = "Плата не подключена: в компьютере нет параллельного порта.\nБайты "
                        "идут на имитацию платы.";
    // The title carries a short fixed note and the tooltip the full reason. An empty reason, as at
    // the end of this test, removes the note.
    form->set_simulated(why);
    const QString title = "test-qor-cnc — плата не подключена (имитация)";
    QCOMPARE(form->windowTitle(), title);
    QCOMPARE(form->Edit1->toolTip(), why);
    form->Edit1->setText("x");
    form->Timer2Timer();
    QCOMPARE(form->windowTitle(), "test-qor-cnc — 'x' is not a valid integer value.");
    QCOMPARE(form->Edit1->toolTip(), "'x' is not a valid integer value.");
    form->Edit1->setText("888");
    form->Timer2Timer();
    QCOMPARE(form->windowTitle(), title);
    QCOMPARE(form->Edit1->toolTip(), why);
    form->set_simulated(QString());
    QCOMPARE(form->windowTitle(), "test-qor-cnc");
}

void TestForm::no_polling_while_minimized() {
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // The fixture stopped the poll, so it is started here to see minimizing stop it and restoring
    // start it again.
    form->Timer2->start();
    form->showMinimized();
    QTRY_VERIFY(form->isMinimized());
    QVERIFY(!form->Timer2->isActive());
    // 0x81 is 128 + 1, the lines of pins 9 and 2. The label must stay at 0 while minimized and
    // read 129 straight after the restore.
    io->Out32(0x378, 0x81); // another writer while nothing shows it
    QCOMPARE(form->Label5->text(), "0");
    form->showNormal();
    // Polled on restore, with no turn of the event loop in between that could deliver a click.
    QVERIFY(!form->isMinimized());
    QCOMPARE(form->Label5->text(), "129");
    QVERIFY(form->Panel9->colour() == TForm1::clRed());
    QVERIFY(form->Timer2->isActive());
}

void TestForm::port_box_commits_on_enter() {
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->Edit1->setFocus();
    form->Edit1->end(false);
    QTest::keyClick(form->Edit1, Qt::Key_Backspace);
    QTest::keyClicks(form->Edit1, "0");
    // Shows that there is an edit to undo, so that its absence after Enter really comes from
    // Enter. The text has gone from 888 over 88 to 880.
    QVERIFY(form->Edit1->isUndoAvailable());
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    QCOMPARE(form->Edit1->text(), "880");
    QCOMPARE(form->Edit1->cursorPosition(), 3);
    QVERIFY(!form->Edit1->isUndoAvailable());
}

void TestForm::start_without_pictures() {
    // The window made by the fixture has already loaded its picture, so a new one is built once
    // the folder is empty. The log and the messages are cleared in between, to hold only what the
    // new window causes.
    form.reset();
    folder->remove_all();
    io->clear_log();
    sink->messages.clear();
    form = std::make_unique<TForm1>(*io, *sink);
    QCOMPARE(sink->messages.size(), 1);
    QVERIFY(sink->messages[0].startsWith("Cannot open file \"img/sh0.bmp\""));
    QCOMPARE(form->Label2->text(), "0");
    QCOMPARE(form->Memo1->toPlainText().split('\n').size(), 4);
    QVERIFY(form->Image1->picture().isNull());
    QVERIFY(form->Button3->isVisibleTo(form.get()) && form->CheckBox1->isVisibleTo(form.get()));
    // The picture is loaded before the byte is written, so a file that cannot be opened keeps the
    // step's byte off the port, at start and again on Next.
    QVERIFY(io->log().empty());
    form->Button2Click();
    QCOMPARE(sink->messages.size(), 2);
    QVERIFY(io->log().empty());
}

// The zero-length file is the odd one out: it counts as an empty picture, so no box appears, the
// image is cleared and the byte is written. The other faults give one message, keep the old
// picture and write nothing.
void TestForm::picture_folder_faults_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message"); // start of the box text; empty: no box
    QTest::newRow("missing folder") << "missing"
                                    << "Cannot open file \"img/sh3.bmp\". No such file";
    QTest::newRow("zero length") << "empty"
                                 << "";
    QTest::newRow("cut short") << "cut"
                               << "Stream read error";
    QTest::newRow("text file") << "text"
                               << "Bitmap image is not valid";
    QTest::newRow("directory") << "directory"
                               << "Cannot open file \"img/sh3.bmp\". Is a directory";
    QTest::newRow("unreadable") << "unreadable"
                                << "Cannot open file \"img/sh3.bmp\". Permission denied";
}

void TestForm::picture_folder_faults() {
    QFETCH(QString, fault);
    QFETCH(QString, message);
    goto_step(2);
    const QRgb before = form->Image1->picture().pixel(0, 0);
    const QString path = folder->path(3);
    // Half of a valid file still begins with a proper header, so the load fails by running out of
    // data and not by rejecting the format.
    const QByteArray good = fixtures::bmp_bytes(fixtures::step_picture(3));
    if (fault == "missing")
        folder->remove_all();
    else if (fault == "empty")
        folder->replace(3, QByteArray());
    else if (fault == "cut")
        folder->replace(3, good.left(good.size() / 2));
    else if (fault == "text")
        folder->replace(3, "these are notes, not a picture\n");
    else if (fault == "directory")
        QVERIFY(QFile::remove(path) && QDir().mkdir(path));
    else if (fault == "unreadable")
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
    folder->open_to_others();
    io->clear_log();
    {
        // File permissions do not stop root, so the "unreadable" row means something only when the
        // click runs as an ordinary user. The block limits this to the click.
        fixtures::AsOrdinaryUser user;
        QVERIFY(user.ordinary());
        form->Button2Click();
    }
    // Number and text have already moved to step 3, whatever happened to the picture.
    QCOMPARE(form->Label2->text(), "3");
    QCOMPARE(form->Memo1->toPlainText().split('\n').size(), 5);
    if (message.isEmpty()) {
        QVERIFY(sink->messages.isEmpty());
        QVERIFY(form->Image1->picture().isNull());
        // 4 is the byte of step 3, and it goes out exactly once.
        QVERIFY(io->writes_to(0x378) == std::vector<std::uint8_t>{4});
    } else {
        QCOMPARE(sink->messages.size(), 1);
        QVERIFY2(sink->messages[0].startsWith(message), qPrintable(sink->messages[0]));
        QCOMPARE(form->Image1->picture().pixel(0, 0), before);
        QVERIFY(io->log().empty());
    }
    // The program goes on: Back re-enters step 2 as before, unless the whole folder is gone.
    sink->messages.clear();
    form->Button1Click();
    QCOMPARE(form->Label2->text(), "2");
    // Going back needs the picture of step 2, which is gone only when the whole folder was
    // removed. The other faults touched the file of step 3 alone.
    QCOMPARE(sink->messages.size(), fault == "missing" ? 1 : 0);
}

void TestForm::real_jog_run_ends_by_itself() {
    goto_step(15);
    io->clear_log();
    QTest::mouseClick(form->Button4, Qt::LeftButton);
    QVERIFY(form->Timer1->isActive());
    // At 1 ms a tick the run takes about 0.2 s; the long limit is for loaded machines.
    QTRY_VERIFY_WITH_TIMEOUT(!form->Timer1->isActive(), 10000);
    QCOMPARE(form->jog().jog_ticks(), 201);
    // One byte more than there were ticks, 202 against 201. The last one, 4, stays on the port
    // when the timer stops.
    QCOMPARE(io->writes_to(0x378).size(), std::size_t(202));
    QCOMPARE(int(io->value_at(0x378)), 4);
}

void TestForm::second_press_keeps_timer_running() {
    goto_step(15);
    form->Button4Click();
    const qint64 origin = form->Timer1->origin_ns();
    // A tick between the two presses, so that the zero count below has to come from the second
    // press.
    form->Timer1Timer();
    form->Button5Click();
    QCOMPARE(form->Timer1->origin_ns(), origin); // not restarted
    // The new motor takes over, bit 32 instead of 16, and its count starts afresh while the timer
    // keeps its grid.
    QCOMPARE(form->jog().jog_bit(), 32);
    QCOMPARE(form->jog().jog_ticks(), 0);
}

// While the motors turn, the poll's grid lies just after the jog's, whatever started either of
// them: a poll on a jog tick made that tick late.
void TestForm::poll_keeps_clear_of_the_jog_ticks() {
    goto_step(15);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->Timer2->start();
    const qint64 idle_origin = form->Timer2->origin_ns();
    form->Button4Click();
    QVERIFY(form->Timer2->isActive());
    // The poll is moved onto the jog's origin plus a fixed offset. Both grids then keep that
    // distance, which two independent starts would leave to chance.
    QCOMPARE(form->Timer2->origin_ns() - form->Timer1->origin_ns(), TForm1::kPollAfterTickNs);
    QVERIFY(form->Timer2->origin_ns() != idle_origin);
    form->set_jog_tick(20); // restarts the jog on a new grid, long enough to outlast the test
    QCOMPARE(form->Timer2->origin_ns() - form->Timer1->origin_ns(), TForm1::kPollAfterTickNs);
    form->showMinimized();
    QTRY_VERIFY(!form->Timer2->isActive());
    form->showNormal();
    QTRY_VERIFY(form->Timer2->isActive());
    // Restoring the window starts the poll anew, and with a jog under way it has to line up with
    // the jog again.
    QCOMPARE(form->Timer2->origin_ns() - form->Timer1->origin_ns(), TForm1::kPollAfterTickNs);
    form->EscapeKey();
    QVERIFY(!form->Timer1->isActive());
    QVERIFY(form->Timer2->isActive()); // the poll goes on after the jog
    form->set_jog_tick(1);
}

// The window is the one place that knows which button moves which motor which way.
void TestForm::jog_buttons_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("bit");
    QTest::addColumn<int>("dir");
    // The bits 16, 32 and 64 for X, Y and Z are data bits 4 to 6, on pins 6 to 8; the direction is
    // -1 for "<<" and 1 for ">>".
    QTest::newRow("<< X") << "Button3" << 16 << -1;
    QTest::newRow("X >>") << "Button4" << 16 << 1;
    QTest::newRow("<< Y") << "Button5" << 32 << -1;
    QTest::newRow("Y >>") << "Button6" << 32 << 1;
    QTest::newRow("<< Z") << "Button7" << 64 << -1;
    QTest::newRow("Z >>") << "Button8" << 64 << 1;
}

void TestForm::jog_buttons() {
    QFETCH(QString, button);
    QFETCH(int, bit);
    QFETCH(int, dir);
    goto_step(15);
    QPushButton* b = form->findChild<QPushButton*>(button);
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(form->jog().jog_bit(), bit);
    QCOMPARE(form->jog().jog_dir(), dir);
    QVERIFY(form->Timer1->isActive());
    form->Timer1->stop();
}

void TestForm::spindle_switch_unchanged_until_a_poll() {
    // The box follows the spindle line only through the poll, which this fixture stops.
    goto_step(15);
    QTest::mouseClick(form->CheckBox1, Qt::LeftButton);
    // The spindle is on data bit 7, pin 9, hence 128.
    QCOMPARE(io->value_at(0x378), 128);
    goto_step(14);
    QCOMPARE(io->value_at(0x378), 0);
    goto_step(15);
    // Step 14 has set the line low, yet the box keeps its tick because no poll has read the port
    // since.
    QVERIFY(form->CheckBox1->isChecked());
    form->CheckBox1->setChecked(false);
    QCOMPARE(io->writes_to(0x378).back(), 0);
}

QTEST_MAIN(TestForm)
#include "test_form.moc"
