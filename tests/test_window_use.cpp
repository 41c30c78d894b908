// The window as a person at the bench uses it: keys, and the spindle switch following the
// lines it stands for.

#include "form_rig.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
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

QTEST_MAIN(TestWindowUse)
#include "test_window_use.moc"
