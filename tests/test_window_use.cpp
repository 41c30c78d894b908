// The window as a person at the bench uses it: keys, and the spindle switch following the
// lines it stands for.

#include "form_rig.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace qor;

using Bytes = std::vector<std::uint8_t>;

class TestWindowUse : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void spindle_box_follows_the_line_data();
    void spindle_box_follows_the_line();
    void enter_presses_the_focused_button_data();
    void enter_presses_the_focused_button();
    void escape_stops_a_jog_data();
    void escape_stops_a_jog();
    void escape_without_a_run_writes_nothing();
    void port_box_lists_the_ports();
    void port_box_tooltip_follows_the_text();

private:
    void show_at_step(int n) {
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        while (form->procedure().step_no() < n)
            QTest::mouseClick(form->Button2, Qt::LeftButton);
    }
    Bytes writes() const { return io->writes_to(0x378); }

    std::unique_ptr<fixtures::FormRig> rig;
    TForm1* form = nullptr;
    MemoryPort* io = nullptr;
};

void TestWindowUse::init() {
    rig = std::make_unique<fixtures::FormRig>();
    form = rig->form.get();
    io = &rig->io;
    form->Timer1->setInterval(60000); // the tests tick the jog by hand too
}

void TestWindowUse::cleanup() {
    QVERIFY(rig->sink.messages.isEmpty());
    rig.reset();
}

// Whatever changes the spindle line, the next poll sets the box to it and writes nothing.
void TestWindowUse::spindle_box_follows_the_line_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("ticked");
    QTest::newRow("a jog tick") << "jog" << false;
    QTest::newRow("back and next") << "step" << false;
    QTest::newRow("pin 9 flipped off") << "pin9" << false;
    QTest::newRow("another line flipped") << "pin2" << false;
    QTest::newRow("written by someone else") << "outside" << true;
}

void TestWindowUse::spindle_box_follows_the_line() {
    QFETCH(QString, action);
    QFETCH(bool, ticked);
    show_at_step(15);
    const QSignalSpy toggled(form->CheckBox1, &QCheckBox::toggled);
    io->clear_log();
    QTest::mouseClick(form->CheckBox1, Qt::LeftButton);
    QVERIFY(writes() == Bytes{128});
    form->Timer2Timer();
    QVERIFY(form->CheckBox1->isChecked());
    QCOMPARE(form->pin_panel(9)->colour(), TForm1::clRed());

    if (action == "jog") {
        QTest::mouseClick(form->Button4, Qt::LeftButton);
        form->Timer1Timer();
    } else if (action == "step") {
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QTest::mouseClick(form->Button2, Qt::LeftButton);
    } else if (action == "pin9") {
        QTest::mouseClick(form->Panel9, Qt::LeftButton);
    } else if (action == "pin2") {
        QTest::mouseClick(form->Panel2, Qt::LeftButton); // 129: the spindle stays on
        form->Timer2Timer();
        QVERIFY(form->CheckBox1->isChecked());
        QTest::mouseClick(form->CheckBox1, Qt::LeftButton); // the user's click writes 0
        QCOMPARE(int(io->value_at(0x378)), 0);
    } else {
        io->Out32(0x378, 0);
        form->Timer2Timer();
        QVERIFY(!form->CheckBox1->isChecked());
        io->Out32(0x378, 0xFF);
    }
    const Bytes before = writes();
    form->Timer2Timer();
    QCOMPARE(form->CheckBox1->isChecked(), ticked);
    QVERIFY(writes() == before); // following the line wrote nothing
    form->Timer2Timer();
    QVERIFY(writes() == before);

    // The user's own click still writes exactly the described byte.
    QTest::mouseClick(form->CheckBox1, Qt::LeftButton);
    QCOMPARE(form->CheckBox1->isChecked(), !ticked);
    QCOMPARE(int(writes().back()), ticked ? 0 : 128);
    QCOMPARE(writes().size(), before.size() + 1);
    QCOMPARE(toggled.size(), action == "pin2" ? 3 : 2); // the user's clicks only
}

void TestWindowUse::enter_presses_the_focused_button_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::newRow("Next, Return") << "Button2" << int(Qt::Key_Return);
    QTest::newRow("Back, keypad Enter") << "Button1" << int(Qt::Key_Enter);
    QTest::newRow("X >>, Return") << "Button4" << int(Qt::Key_Return);
    QTest::newRow("<< Z, Space as before") << "Button7" << int(Qt::Key_Space);
}

void TestWindowUse::enter_presses_the_focused_button() {
    QFETCH(QString, button);
    QFETCH(int, key);
    show_at_step(15);
    QPushButton* b = nullptr;
    for (QPushButton* candidate : {form->Button1, form->Button2, form->Button4, form->Button7})
        if (candidate->objectName() == button)
            b = candidate;
    QVERIFY(b);
    b->setFocus();
    QVERIFY(b->hasFocus());
    const QSignalSpy clicked(b, &QPushButton::clicked);
    QTest::keyPress(b, Qt::Key(key));
    QVERIFY(b->isDown()); // pressed while the key is down, as with Space
    QCOMPARE(clicked.size(), 0);
    QTest::keyRelease(b, Qt::Key(key));
    QCOMPARE(clicked.size(), 1);
    QVERIFY(!b->isDown());
    if (button == "Button2")
        QCOMPARE(form->Label2->text(), "15"); // already at the last step
    if (button == "Button1")
        QCOMPARE(form->Label2->text(), "14");
    if (button == "Button4" || button == "Button7")
        QVERIFY(form->Timer1->isActive());
}

// Escape from wherever the focus is: the run ends as its tick 201 would end it.
void TestWindowUse::escape_stops_a_jog_data() {
    QTest::addColumn<QString>("focus");
    QTest::newRow("on the jog button") << "Button4";
    QTest::newRow("in the text box") << "Memo1";
    QTest::newRow("in the port box") << "Edit1";
}

void TestWindowUse::escape_stops_a_jog() {
    QFETCH(QString, focus);
    show_at_step(15);
    QTest::mouseClick(form->Button4, Qt::LeftButton);
    for (int i = 0; i < 4; ++i)
        form->Timer1Timer(); // 1, 17, 1, 2: the next tick is stage 2 of coil 2
    QWidget* target = focus == "Memo1"   ? static_cast<QWidget*>(form->Memo1)
                      : focus == "Edit1" ? static_cast<QWidget*>(form->Edit1)
                                         : static_cast<QWidget*>(form->Button4);
    target->setFocus();
    io->clear_log();
    QTest::keyClick(target, Qt::Key_Escape);
    QVERIFY(!form->Timer1->isActive());
    QVERIFY(writes() == (Bytes{0, 18}));
    QCOMPARE(form->jog().jog_ticks(), 201);
    QCOMPARE(form->Edit1->text(), "888");
}

void TestWindowUse::escape_without_a_run_writes_nothing() {
    show_at_step(15);
    io->clear_log();
    QTest::keyClick(form->Memo1, Qt::Key_Escape);
    QVERIFY(io->log().empty());
    QVERIFY(!form->Timer1->isActive());
}

namespace {

// Ports at 888 and 632 only, as a machine with two parallel ports has them.
class TwoPorts : public MemoryPort {
public:
    bool answers(int port) const override { return port == 888 || port == 632; }
};

void retype(QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
    QCOMPARE(box->text(), text);
}

} // namespace

// The port box's menu and tooltip name the machine's ports, and picking one in the menu puts
// its address in the box; an address where no port answers is named in the title.
void TestWindowUse::port_box_lists_the_ports() {
    TwoPorts two;
    fixtures::RecordingSink sink;
    TForm1 window(two, sink);
    window.Timer2->stop();
    window.set_ports({{0, 888}, {1, 632}});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString list = "Параллельные порты (правая кнопка мыши — выбрать):\n"
                         "parport0 — 0x378 — 888\nparport1 — 0x278 — 632";
    QCOMPARE(window.windowTitle(), "test-qor-cnc");
    QCOMPARE(window.Edit1->toolTip(), list);

    retype(window.Edit1, "768");
    const QString no_port = "нет порта по адресу 0x300; порты: 888, 632";
    QCOMPARE(window.windowTitle(), "test-qor-cnc — " + no_port);
    QCOMPARE(window.Edit1->toolTip(), no_port + "\n" + list);
    QCOMPARE(window.Edit1->geometry(), QRect(32, 120, 33, 21));

    // A right click opens the menu: Qt's edit actions first, then the ports.
    const QPoint at = window.Edit1->rect().center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, window.Edit1->mapToGlobal(at));
    QApplication::sendEvent(window.Edit1, &click);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    const std::unique_ptr<QMenu> standard(window.Edit1->createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << action->text();
    QStringList expected;
    for (const QAction* action : standard->actions())
        expected << action->text();
    expected << QString() << "parport0 — 0x378 — 888"
             << "parport1 — 0x278 — 632";
    QCOMPARE(texts, expected);
    QVERIFY(texts.size() > 3); // Qt's own actions are there

    menu->actions().last()->trigger();
    menu->close();
    QCOMPARE(window.Edit1->text(), "632");
    QCOMPARE(window.windowTitle(), "test-qor-cnc");
    QCOMPARE(window.Edit1->toolTip(), list);
    QTRY_VERIFY(!QApplication::activePopupWidget()); // closed, and gone with its actions
    window.Timer2Timer();
    QCOMPARE(two.log().back(), (MemoryPort::Access{false, 632, 0}));
    QVERIFY(sink.messages.isEmpty());
}

// The tooltip and mark always describe what the box holds now, not what a tick saw before.
void TestWindowUse::port_box_tooltip_follows_the_text() {
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    const QColor normal = form->Edit1->palette().color(QPalette::Base);
    retype(form->Edit1, "ab");
    form->Timer2Timer();
    QCOMPARE(form->Edit1->toolTip(), "'ab' is not a valid integer value.");
    QTest::keyClick(form->Edit1, Qt::Key_C);
    QCOMPARE(form->Edit1->toolTip(), "'abc' is not a valid integer value.");
    QCOMPARE(form->windowTitle(), "test-qor-cnc — 'abc' is not a valid integer value.");
    QVERIFY(form->Edit1->palette().color(QPalette::Base) != normal);
    form->Timer2Timer(); // a failing tick keeps the box marked, with the same message
    QCOMPARE(form->tick_error(), "'abc' is not a valid integer value.");
    retype(form->Edit1, "888");
    QVERIFY(form->Edit1->toolTip().isEmpty());
    QVERIFY(form->tick_error().isEmpty());
    QCOMPARE(form->Edit1->palette().color(QPalette::Base), normal);
    QCOMPARE(form->windowTitle(), "test-qor-cnc");
    // Typed into a box that did parse, a broken text marks it before any tick runs.
    QTest::keyClick(form->Edit1, Qt::Key_X);
    QCOMPARE(form->tick_error(), "'888x' is not a valid integer value.");
    QCOMPARE(form->Edit1->toolTip(), form->tick_error());
}

QTEST_MAIN(TestWindowUse)
#include "test_window_use.moc"
