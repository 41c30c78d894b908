// The board window by keyboard alone: a whole board checked, motors included, with key events
// only; the step keys write what the main window's buttons write.

#include "board_pair.h"
#include "diagnosis/guide.h"
#include "diagnosis/step_points.h"
#include "fixtures.h"
#include "port/simulated_board.h"
#include "port/tap_port.h"
#include "session/session_file.h"
#include "ui/board_keys.h"
#include "ui/board_view.h"
#include "ui/error_box.h"
#include "ui/meter_panel.h"
#include "ui/report_head.h"
#include "ui/step_panel.h"
#include "ui/tform1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace qor;

namespace {

using fixtures::press;

using Pair = fixtures::BoardPair;

void type(BoardView& view, const QString& text) {
    for (const QChar c : text)
        press(view, c.unicode() >= 'a' ? 0 : c.unicode(), QString(c));
}

// A reading a good board gives at a point.
QString good_reading(diagnosis::Band band) {
    switch (band) {
    case diagnosis::Band::High:
    case diagnosis::Band::OutputHigh:
        return QStringLiteral("4,9");
    case diagnosis::Band::Low:
    case diagnosis::Band::OutputLow:
        return QStringLiteral("0,05");
    case diagnosis::Band::Open:
        return QStringLiteral("0,3");
    case diagnosis::Band::Closed:
        return QStringLiteral("11,7");
    case diagnosis::Band::Logic5V:
        return QStringLiteral("5,02");
    case diagnosis::Band::Supply:
        return QStringLiteral("12,1");
    case diagnosis::Band::Continuity:
    case diagnosis::Band::Turns:
        break; // yes/no: the + key
    }
    return {};
}

} // namespace

class TestBoardKeys : public QObject {
    Q_OBJECT
private slots:
    void keys_never_take_a_reading_character_data();
    void keys_never_take_a_reading_character();
    void whole_board_by_keyboard();
    void step_keys_write_as_the_buttons();
    void step_keys_work_wherever_the_focus_is_data();
    void step_keys_work_wherever_the_focus_is();
    void wrong_rows_by_key_and_the_summary_stays();
    void spindle_and_jog_buttons_of_the_board_window();
    void guided_loop_by_keyboard_on_a_small_screen();
    void tab_reaches_every_field_data();
    void tab_reaches_every_field();
    void proposed_row_whole_on_a_small_screen();
    void another_session_by_keyboard_data();
    void another_session_by_keyboard();
    void keys_help_whole_on_a_small_screen();
    void key_table_makes_every_key();
};

void TestBoardKeys::keys_never_take_a_reading_character_data() {
    QTest::addColumn<QString>("character");
    for (const char* c : {"0", "1", "5", "9", ",", ".", "-", " "})
        QTest::newRow(c) << QString::fromLatin1(c);
}

// Whatever is typed into a reading's entry stays the entry's; in the report's text fields the
// check keys are text too.
void TestBoardKeys::keys_never_take_a_reading_character() {
    QFETCH(QString, character);
    const QKeyEvent key(QEvent::KeyPress, character.at(0).unicode(), Qt::NoModifier, character);
    // Space goes to the window, which gives it back to an entry holding typed text.
    const auto space_or_none =
        character == QLatin1String(" ") ? BoardKeys::Action::Space : BoardKeys::Action::None;
    QCOMPARE(BoardKeys::action(key, BoardKeys::Where::Entry), space_or_none);
    QCOMPARE(BoardKeys::action(key, BoardKeys::Where::CheckList), space_or_none);
    QCOMPARE(BoardKeys::action(key, BoardKeys::Where::Text), BoardKeys::Action::None);
    const QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::ShiftModifier, QStringLiteral("+"));
    QCOMPARE(BoardKeys::action(plus, BoardKeys::Where::Entry), BoardKeys::Action::AsExpected);
    QCOMPARE(BoardKeys::action(plus, BoardKeys::Where::Text), BoardKeys::Action::None);
    const QKeyEvent star(QEvent::KeyPress, Qt::Key_Asterisk, Qt::KeypadModifier,
                         QStringLiteral("*"));
    QCOMPARE(BoardKeys::action(star, BoardKeys::Where::Entry), BoardKeys::Action::NotSo);
}

// From Ctrl+B in the main window to the last motor of step 15: every point of every step read
// as a good board reads it, typed and ended with Enter, which after a step's last row enters
// the next step; at step 15 Space turns the selected row's motor and + says it turned.
void TestBoardKeys::whole_board_by_keyboard() {
    Pair w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    QTest::keyClick(w.form.Memo1, Qt::Key_B, Qt::ControlModifier);
    QVERIFY(QTest::qWaitForWindowExposed(&w.view));
    QCOMPARE(w.view.step(), 0);
    int expected_readings = 0;
    while (w.view.step() < kLastStep) {
        const int step = w.view.step();
        const auto& points = diagnosis::step_points(step);
        if (points.empty()) {
            press(w.view, Qt::Key_PageDown);
            QCOMPARE(w.view.step(), step + 1);
            continue;
        }
        for (std::size_t row = 0; row < points.size(); ++row) {
            QCOMPARE(w.view.selected_row(), int(row));
            const QString reading = good_reading(points[row].band);
            ++expected_readings;
            if (reading.isEmpty()) {
                // A yes/no check: + says as expected and moves on; after the last row Enter
                // goes to the next step.
                press(w.view, Qt::Key_Plus, QStringLiteral("+"));
                if (row + 1 == points.size())
                    press(w.view, Qt::Key_Return);
                continue;
            }
            QVERIFY2(QApplication::focusWidget() == w.view.entry(int(row)),
                     qPrintable(QStringLiteral("step %1 row %2").arg(step).arg(row)));
            type(w.view, reading);
            press(w.view, Qt::Key_Return);
            // Enter moves on once the entry is done with the key.
            QTRY_VERIFY(w.view.step() != step || w.view.selected_row() == int(row) + 1);
        }
        QCOMPARE(w.view.step(), step + 1);
        QCOMPARE(w.form.procedure().step_no(), step + 1);
    }
    // The motors: yes/no checks with the jog on the same keys.
    const auto& motors = diagnosis::step_points(kLastStep);
    QTRY_COMPARE(w.view.selected_row(), 0);
    for (std::size_t row = 0; row < motors.size(); ++row) {
        QCOMPARE(w.view.selected_row(), int(row));
        press(w.view, Qt::Key_Space, QStringLiteral(" "));
        const board::Node& motor = *motors[row].node;
        QVERIFY(w.form.Timer1->isActive());
        QCOMPARE(w.form.jog().jog_bit(), 16 << axis_index(motor.axis));
        QCOMPARE(w.form.jog().jog_dir(), int(motor.turn));
        press(w.view, Qt::Key_Escape);
        QVERIFY(!w.form.Timer1->isActive());
        press(w.view, Qt::Key_Plus, QStringLiteral("+"));
        ++expected_readings;
    }
    const diagnosis::Diagnosis& d = w.view.diagnosis();
    QCOMPARE(d.total(), expected_readings);
    QCOMPARE(d.expected, expected_readings);
    QCOMPARE(w.view.session().find(kLastStep, "M:Z-")->value, diagnosis::Value::ok());
    QVERIFY(w.errors.messages.isEmpty());
}

// Page Down and Page Up in the board window, against Next and Back in the main window: the same
// bytes in the same order, and the main window shows the same step.
void TestBoardKeys::step_keys_write_as_the_buttons() {
    Pair keys, buttons;
    keys.form.BoardAction->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(&keys.view));
    keys.writes.clear();
    buttons.writes.clear();
    for (int i = 0; i < 16; ++i) {
        press(keys.view, Qt::Key_PageDown);
        buttons.form.Button2Click();
    }
    for (int i = 0; i < 3; ++i) {
        press(keys.view, Qt::Key_PageUp);
        buttons.form.Button1Click();
    }
    QCOMPARE(keys.writes, buttons.writes);
    QVERIFY(keys.writes.size() > 16);
    QCOMPARE(keys.form.procedure().step_no(), 12);
    QCOMPARE(keys.form.Label2->text(), QStringLiteral("12"));
    QCOMPARE(keys.view.step_panel()->step_label()->text(), QStringLiteral("Шаг 12"));
    QVERIFY(
        keys.view.step_panel()->instructions()->toPlainText().startsWith(QStringLiteral("#12 ")));
}

void TestBoardKeys::step_keys_work_wherever_the_focus_is_data() {
    QTest::addColumn<QString>("focus");
    QTest::newRow("reading entry") << "entry";
    QTest::newRow("check list") << "list";
    QTest::newRow("jog tick box") << "tick";
    QTest::newRow("Next button") << "next";
    QTest::newRow("instructions") << "text";
}

void TestBoardKeys::step_keys_work_wherever_the_focus_is() {
    QFETCH(QString, focus);
    Pair w;
    w.form.Button2Click();
    w.form.BoardAction->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(&w.view));
    QWidget* target = focus == "entry"  ? static_cast<QWidget*>(w.view.entry(1))
                      : focus == "list" ? static_cast<QWidget*>(w.view.check_list())
                      : focus == "tick" ? static_cast<QWidget*>(w.view.jog_tick_box())
                      : focus == "next" ? static_cast<QWidget*>(w.view.step_panel()->next_button())
                                        : w.view.step_panel()->instructions();
    target->setFocus();
    QTest::keyClick(target, Qt::Key_PageDown);
    QCOMPARE(w.form.procedure().step_no(), 2);
    QTest::keyClick(target, Qt::Key_PageUp);
    QTest::keyClick(target, Qt::Key_PageUp);
    QCOMPARE(w.form.procedure().step_no(), 0);
    QCOMPARE(w.view.jog_tick_box()->currentText(), QStringLiteral("1 мс"));
}

// * marks the selected row not as expected and moves to the next; at step 15 the session's
// wrong readings stay listed while a row is selected, and a motor that turned reads once.
void TestBoardKeys::wrong_rows_by_key_and_the_summary_stays() {
    Pair w;
    w.form.Button2Click();
    w.form.BoardAction->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(&w.view));
    w.view.entry(0)->setFocus();
    press(w.view, Qt::Key_Asterisk, QStringLiteral("*"));
    QCOMPARE(w.view.check_list()->item(0, 4)->text(), QStringLiteral("не так"));
    QCOMPARE(w.view.entry(0)->text(), QString());
    QCOMPARE(w.view.selected_row(), 1);
    QCOMPARE(QApplication::focusWidget(), w.view.entry(1));
    for (int i = 1; i < kLastStep; ++i)
        press(w.view, Qt::Key_PageDown);
    QCOMPARE(w.view.step(), kLastStep);
    w.view.select_row(0);
    press(w.view, Qt::Key_Plus, QStringLiteral("+"));
    press(w.view, Qt::Key_Asterisk, QStringLiteral("*"));
    w.view.select_row(0);
    const QString text = w.view.suspects()->toPlainText();
    QVERIFY2(text.contains(QStringLiteral("как ожидалось")) &&
                 !text.contains(QStringLiteral("как ожидалось — как ожидалось")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("шаг 1, ")) && text.contains(QStringLiteral("шаг 15, ")),
             qPrintable(text));
    QCOMPARE(w.view.summary()->text(), QStringLiteral("Итог: 1 из 3 проверок как ожидалось"));
}

// The board window's own jog buttons and spindle switch go through the main window's handlers.
void TestBoardKeys::spindle_and_jog_buttons_of_the_board_window() {
    Pair w;
    w.form.BoardAction->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(&w.view));
    StepPanel& panel = *w.view.step_panel();
    QVERIFY(!panel.jog_button(0)->isVisible());
    while (w.view.step() < kLastStep)
        press(w.view, Qt::Key_PageDown);
    QVERIFY(panel.jog_button(0)->isVisible());
    w.writes.clear();
    QTest::mouseClick(panel.spindle(), Qt::LeftButton, {},
                      QPoint(4, panel.spindle()->height() / 2));
    QCOMPARE(w.writes, std::vector<int>{128});
    QVERIFY(w.form.CheckBox1->isChecked());
    panel.jog_button(5)->click(); // Z >>
    QVERIFY(w.form.Timer1->isActive());
    QCOMPARE(w.form.jog().jog_bit(), 64);
    QCOMPARE(w.form.jog().jog_dir(), 1);
    // The first tick clears the spindle line; the board window's switch follows the board.
    QTRY_VERIFY(!panel.spindle()->isChecked());
    press(w.view, Qt::Key_Escape);
    QVERIFY(!w.form.Timer1->isActive());
}

// Placed on a 1024 x 768 screen, the guide followed by keyboard alone: Ctrl+N once, then each
// proposed row is whole in the list's view, a reading typed there and Enter take the guide's
// next point, as Ctrl+N does; a yes/no row takes + and stays for Enter. A good board's readings.
void TestBoardKeys::guided_loop_by_keyboard_on_a_small_screen() {
    Pair w(false);
    w.view.fit_to_screen(QRect(0, 0, 1024, 768), QRect(0, 0, 520, 680), QMargins());
    w.view.show();
    w.view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.view));
    // Until the window shows the guide's answer to the readings so far; that answer.
    const auto answer = [&] {
        const diagnosis::Proposal next = diagnosis::propose(w.view.session(), w.view.step());
        if (next.kind == diagnosis::Proposal::Kind::Next)
            [&] {
                QTRY_VERIFY_WITH_TIMEOUT(
                    w.view.suspects()->toPlainText().contains(
                        QStringLiteral("(%1)").arg(QString::fromStdString(next.point->id()))),
                    fixtures::kGuideWaitMs);
            }();
        return next;
    };
    diagnosis::Proposal next = answer();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
    int by_enter = 0;
    for (int reading = 0; reading < 12 && next.kind == diagnosis::Proposal::Kind::Next; ++reading) {
        const QString where = QStringLiteral("reading %1, %2")
                                  .arg(reading)
                                  .arg(QString::fromStdString(next.point->id()));
        // The guide may still be weighing the last reading: Enter takes its answer.
        QTRY_VERIFY2_WITH_TIMEOUT(w.view.step() == next.point->step && w.view.selected_row() >= 0 &&
                                      w.view.row_point(w.view.selected_row()).id() ==
                                          next.point->id(),
                                  qPrintable(where), fixtures::kGuideWaitMs);
        const int row = w.view.selected_row();
        QTableWidget* list = w.view.check_list();
        QVERIFY2(list->viewport()->rect().contains(list->visualItemRect(list->item(row, 0))),
                 qPrintable(where));
        const QString value = good_reading(next.point->band);
        if (value.isEmpty()) {
            // + keeps the row selected, and Enter goes on.
            press(w.view, Qt::Key_Plus, QStringLiteral("+"));
            QCOMPARE(w.view.selected_row(), row);
            press(w.view, Qt::Key_Return);
            next = answer();
            ++by_enter;
            continue;
        }
        QVERIFY2(QApplication::focusWidget() == w.view.entry(row), qPrintable(where));
        type(w.view, value);
        // Enter before the guide has weighed the reading, or after.
        if (reading % 2)
            answer();
        press(w.view, Qt::Key_Return);
        next = answer();
        ++by_enter;
    }
    QVERIFY(by_enter >= 3);
    QVERIFY(w.errors.messages.isEmpty());

    // Motor X turns, motor Y does not: the guide goes to Y's latch (its enable at step 6); a
    // good reading there weighed, Enter takes the next point of the same step, added below, and
    // the selection stays there.
    w.view.bench().begin_new();
    for (const auto& [key, text] : {std::pair(Qt::Key_Plus, "+"), {Qt::Key_Asterisk, "*"}}) {
        next = answer();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(w.view.step(), kLastStep);
        press(w.view, key, QString::fromLatin1(text));
    }
    next = answer();
    const int jumped_to = next.point->step;
    QVERIFY(jumped_to != kLastStep);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(w.view.step(), jumped_to);
    type(w.view, QStringLiteral("4,9"));
    next = answer();
    QCOMPARE(next.point->step, jumped_to);
    press(w.view, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(w.view.row_point(w.view.selected_row()).id(), next.point->id(),
                              fixtures::kGuideWaitMs);
    QTest::qWait(100);
    QCOMPARE(w.view.row_point(w.view.selected_row()).id(), next.point->id());
    QCOMPARE(QApplication::focusWidget(), w.view.entry(w.view.selected_row()));

    // Walking the steps, Enter after a reading is the next row, as ever.
    press(w.view, Qt::Key_PageUp);
    const int step = w.view.step();
    QVERIFY(diagnosis::step_points(step).size() > 1);
    w.view.select_row(0);
    w.view.entry(0)->setFocus();
    w.view.entry(0)->clear();
    type(w.view, good_reading(diagnosis::step_points(step)[0].band));
    press(w.view, Qt::Key_Return);
    QTRY_COMPARE(w.view.selected_row(), 1);
    QCOMPARE(w.view.step(), step);
}

void TestBoardKeys::tab_reaches_every_field_data() {
    QTest::addColumn<int>("step");
    QTest::newRow("step 0") << 0;
    QTest::newRow("step 15, the jog's buttons shown") << int(kLastStep);
}

// Tab from Back goes through every control of the window, each once, and comes back; Ctrl+H
// goes to the report's head.
void TestBoardKeys::tab_reaches_every_field() {
    QFETCH(int, step);
    Pair w(false);
    while (w.view.step() < step)
        w.form.Button2Click();
    w.view.fit_to_screen(QRect(0, 0, 1024, 768), QRect(0, 0, 520, 680), QMargins());
    w.view.show();
    w.view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.view));
    QWidget* back = w.view.step_panel()->back_button();
    back->setFocus(Qt::TabFocusReason);
    QList<QWidget*> seen{back};
    for (int i = 0; i < 80; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() == back)
            break;
        QVERIFY2(!seen.contains(QApplication::focusWidget()), "reached twice before Back");
        seen << QApplication::focusWidget();
    }
    QCOMPARE(QApplication::focusWidget(), back);
    ReportHead* head = w.view.report_head();
    StepPanel* panel = w.view.step_panel();
    QList<QWidget*> fields{panel->next_button()};
    if (step == kLastStep) {
        for (int i = 0; i < 6; ++i)
            fields << panel->jog_button(i);
        fields << panel->spindle();
    }
    fields << w.view.jog_tick_box();
    if (step != kLastStep)
        fields << w.view.other_points_box();
    fields << w.view.check_list();
    if (step != kLastStep)
        fields << w.view.entry(0);
    fields << w.view.meter_panel()->take_button() << w.view.meter_panel()->mute_box()
           << w.view.meter_panel()->chooser_button() << w.view.suspects() << w.view.save_button()
           << w.view.open_button() << w.view.report_button() << head->customer()
           << w.view.board_name() << head->technician() << w.view.supply_box()
           << w.view.new_session_button() << head->notes();
    int last = 0;
    for (QWidget* field : fields) {
        const int at = int(seen.indexOf(field));
        QVERIFY2(at > last, field->metaObject()->className());
        last = at;
    }
    QWidget* from =
        step == kLastStep ? static_cast<QWidget*>(w.view.check_list()) : w.view.entry(0);
    from->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_H, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), head->customer());
}

// The point Ctrl+N goes to in the step's longest list, its last row: scrolled whole into view
// at 1024 x 768, the keyboard in its entry.
void TestBoardKeys::proposed_row_whole_on_a_small_screen() {
    Pair w(false);
    w.view.fit_to_screen(QRect(0, 0, 1024, 768), QRect(0, 0, 520, 680), QMargins());
    w.view.show();
    w.view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.view));
    // The guide's own first answer in, so that it does not take the place of the one set here.
    QTRY_VERIFY_WITH_TIMEOUT(w.view.proposals() > 0 && !w.view.proposing(), fixtures::kGuideWaitMs);
    int longest = kFirstStep;
    for (int s = kFirstStep; s <= kLastStep; ++s)
        if (diagnosis::step_points(s).size() > diagnosis::step_points(longest).size())
            longest = s;
    const auto& points = diagnosis::step_points(longest);
    QVERIFY(points.size() > 8);
    const diagnosis::Point& last = points.back();
    w.view.set_proposed_point(longest, last.id());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(w.view.step(), longest);
    const int row = w.view.selected_row();
    QCOMPARE(w.view.row_point(row).id(), last.id());
    QTableWidget* list = w.view.check_list();
    QVERIFY(list->viewport()->rect().contains(list->visualItemRect(list->item(row, 0))));
    QCOMPARE(QApplication::focusWidget(), w.view.entry(row));
    type(w.view, good_reading(last.band));
    QCOMPARE(w.view.entry(row)->text(), good_reading(last.band));
}

void TestBoardKeys::another_session_by_keyboard_data() {
    QTest::addColumn<bool>("opened"); // Ctrl+O, else Tab to "Новый сеанс" and Space
    QTest::newRow("Ctrl+O") << true;
    QTest::newRow("Новый сеанс") << false;
}

// After another session takes this one's place, by keys alone, the step's first row is
// selected and its entry has the keyboard: typing and + act there at once.
void TestBoardKeys::another_session_by_keyboard() {
    QFETCH(bool, opened);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("board.json"));
    Pair w(false);
    w.view.set_file_chooser([&](BoardView::FileAsk, const QString&) { return path; });
    // A step whose first two rows take volts.
    while (w.view.workbench().rows() < 2 || !w.view.workbench().takes_volts(0) ||
           !w.view.workbench().takes_volts(1))
        w.form.Button2Click();
    const int step = w.view.step();
    w.view.show();
    w.view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.view));
    // The second row read and saved; then the focus away from the list, in the report's head.
    w.view.select_row(1);
    w.view.entry(1)->setFocus();
    press(w.view, Qt::Key_Asterisk, QStringLiteral("*"));
    session::save_session(path, w.view.session());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_H, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), w.view.report_head()->customer());
    if (opened) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
    } else {
        w.view.new_session_button()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w.view.new_session_button(), Qt::Key_Space);
    }
    QVERIFY(w.errors.messages.isEmpty());
    QCOMPARE(int(w.view.session().readings.size()), opened ? 1 : 0);
    QCOMPARE(w.view.step(), step);
    QCOMPARE(w.view.selected_row(), 0);
    QTRY_COMPARE(QApplication::focusWidget(), w.view.entry(0));
    // Typed, then cleared: the entry takes it; then + gives the row its verdict.
    type(w.view, QStringLiteral("1"));
    QCOMPARE(w.view.entry(0)->text(), QStringLiteral("1"));
    w.view.entry(0)->clear();
    press(w.view, Qt::Key_Plus, QStringLiteral("+"));
    QCOMPARE(w.view.check_list()->item(0, CheckList::kVerdictColumn)->text(),
             QString::fromStdString(diagnosis::verdict_text(diagnosis::Verdict::Expected)));
    QVERIFY(w.view.session().find(step, w.view.row_point(0).id()));
}

// F1 shows every key of the window in a box of its own, whole on a 1024 x 768 screen.
void TestBoardKeys::keys_help_whole_on_a_small_screen() {
    Pair w(false);
    w.view.show();
    w.view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.view));
    QString shown;
    QSize size;
    QTimer::singleShot(0, &w.view, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        shown = box->text();
        size = box->sizeHint();
        box->close();
    });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QCOMPARE(shown, BoardView::keys_help());
    for (const char* key : {"«+» / «*»", "Enter", "PgUp / PgDn", "пробел", "Esc", "Ctrl+N",
                            "Ctrl+T", "Ctrl+H", "Ctrl+S", "Ctrl+B", "Tab", "F1"})
        QVERIFY2(shown.contains(QString::fromUtf8(key)), key);
    QVERIFY2(size.width() <= 1024 && size.height() <= 768,
             qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
}

// Every key of the one table acts in the window, where the table says, and the README's table
// of keys is the one the table writes.
void TestBoardKeys::key_table_makes_every_key() {
    Pair w(false);
    QList<QKeySequence> shortcuts;
    for (const QAction* a : w.view.actions())
        shortcuts << a->shortcut();
    using Where = BoardKeys::Where;
    for (const BoardKeys::Row& row : BoardKeys::table()) {
        QVERIFY2(BoardView::keys_help().contains(QString::fromUtf8(row.name).toHtmlEscaped()),
                 row.name);
        for (const BoardKeys::Binding& b : row.keys) {
            if (b.places == 0) {
                QVERIFY2(shortcuts.contains(QKeySequence(b.key)), row.name);
                continue;
            }
            for (Where where : {Where::Entry, Where::CheckList, Where::Text, Where::Other}) {
                const QKeyEvent press(QEvent::KeyPress, b.key.key(), b.key.keyboardModifiers(),
                                      QString::fromLatin1(b.text));
                const bool acts = b.places & (1u << unsigned(where));
                QCOMPARE(BoardKeys::action(press, where) == b.action, acts);
            }
        }
    }
    QVERIFY(w.view.save_button()->toolTip().contains(QStringLiteral("Ctrl+S")));
    QVERIFY(w.view.other_points_box()->toolTip().startsWith(QStringLiteral("Ctrl+T")));
    bool hint_shown = false;
    for (const QLabel* label : w.view.findChildren<QLabel*>())
        hint_shown = hint_shown || label->text() == BoardKeys::hint();
    QVERIFY(hint_shown);
    QVERIFY(BoardKeys::hint().contains(QStringLiteral("F1 — все клавиши")));

    QFile readme(QStringLiteral(QOR_SOURCE_DIR "/README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    const QString table = BoardKeys::readme_table();
    QVERIFY2(text.contains(table),
             qPrintable(QStringLiteral("README.md lacks the table of keys:\n") + table));
}

QTEST_MAIN(TestBoardKeys)
#include "test_board_keys.moc"
