#include "board/board_model.h"
#include "board/live_view.h"
#include "board/simulator.h"
#include "board_pair.h"
#include "diagnosis/guide.h"
#include "fake_system.h"
#include "fixtures.h"
#include "mark_seen.h"
#include "port/hardware.h"
#include "port/simulated_board.h"
#include "port/tap_port.h"
#include "session/session_file.h"
#include "ui/board_view.h"
#include "ui/error_box.h"
#include "ui/report_head.h"
#include "ui/tform1.h"

#include <QAbstractItemView>
#include <QActionGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace qor;
Q_DECLARE_METATYPE(qor::board::MarkKind)

namespace {

using Pair = fixtures::BoardPair;

// Right-clicks the main window at a point with no control of its own menu, and picks an entry
// of its context menu (in the submenu when one is given) with the keyboard.
void pick_from_context_menu(TForm1& form, const QString& entry, const QString& sub = {}) {
    auto pick = [](QMenu* menu, const QString& text) {
        for (QAction* action : menu->actions())
            if (action->text() == text) {
                menu->setActiveAction(action);
                QTest::keyClick(menu, action->menu() ? Qt::Key_Right : Qt::Key_Return);
                return;
            }
        QFAIL(qPrintable("no entry " + text));
    };
    QTimer::singleShot(0, &form, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        pick(menu, entry);
        if (sub.isEmpty())
            return;
        auto* submenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(submenu && submenu != menu);
        pick(submenu, sub);
    });
    // The label "контакты LPT" has no menu: the click reaches the window's.
    const QPoint at = form.Label4->geometry().center();
    QTest::mouseClick(form.windowHandle(), Qt::RightButton, {}, at);
}

// Text typed key by key, Cyrillic included, as a keyboard layout sends it.
void type_text(QWidget* w, const QString& text) {
    for (const QChar c : text) {
        const int key = c.unicode() < 128 ? QChar(c).toUpper().unicode() : 0;
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &down);
        QApplication::sendEvent(w, &up);
    }
}

} // namespace

class TestBoardView : public QObject {
    Q_OBJECT
private slots:
    void follows_the_program_data();
    void follows_the_program();
    void closed_view_draws_nothing();
    void frames_drawn_while_the_motors_turn();
    void shows_only_what_reached_a_port();
    void opened_from_the_main_window_data();
    void opened_from_the_main_window();
    void jog_tick_chosen_in_either_window();
    void readings_typed_give_verdicts_data();
    void readings_typed_give_verdicts();
    void quick_buttons_and_refused_text();
    void old_rows_do_not_act_on_the_next_step();
    void point_clicked_lights_its_path();
    void summary_after_the_last_step();
    void session_saved_opened_and_reported();
    void typed_non_numbers_never_saved_data();
    void typed_non_numbers_never_saved();
    void live_session_knows_the_board_is_simulated();
    void supply_set_in_the_window();
    void new_session_and_kept_sessions();
    void file_dialog_starts_in_documents_or_home();
    void findings_and_what_to_measure_next();
    void a_repair_in_the_window();
    void other_points_get_rows();
    void readings_during_a_jog_shown_when_it_ends();
};

void TestBoardView::follows_the_program_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("open"); // VT1, VT5, VT9: the first driver of each axis
    QTest::newRow("step 10: latches hold 0001") << 10 << true;
    QTest::newRow("step 14: latches hold 0000") << 14 << false;
}

// The real window writes to the simulated board through the tap; the view, drawn offscreen,
// reads the board's own record and shows the first driver of every axis in the open colour
// after step 10's bytes, closed after step 14's.
void TestBoardView::follows_the_program() {
    QFETCH(int, step);
    QFETCH(bool, open);
    fixtures::PictureFolder pictures;
    SimulatedBoard io;
    BoardView view(io.boards(), false);
    TapPort tap(io, [&](int, int) { view.written(); });
    fixtures::SilentSink errors;
    TForm1 form(tap, errors);
    form.Timer2->stop();
    while (form.procedure().step_no() < step)
        form.Button2Click();
    QVERIFY(errors.messages.isEmpty());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QImage shown = view.canvas()->grab().toImage();
    QCOMPARE(shown.size(), QSize(board::kLiveWidth, board::kSize));
    const QColor open_colour(0x30, 0xb0, 0x30), closed_colour(0xc0, 0xc8, 0xd0);
    for (Axis axis : kAllAxes) {
        const QPoint at = board::driver_centre(axis, 0) + QPoint(3, 0);
        QCOMPARE(QColor(shown.pixel(at)), open ? open_colour : closed_colour);
        // The other three of the axis stay closed either way.
        for (int t = 1; t < 4; ++t)
            QCOMPARE(QColor(shown.pixel(board::driver_centre(axis, t) + QPoint(3, 0))),
                     closed_colour);
    }
    QCOMPARE(view.board().latch(Axis::Y), open ? 1 : 0);
}

void TestBoardView::closed_view_draws_nothing() {
    board::BoardsByAddress written;
    BoardView view(written, true);
    auto write = [&](int value) {
        written.feed(0x378, value);
        view.written();
    };
    for (int i = 0; i < 100; ++i)
        write(i);
    QTest::qWait(100);
    QCOMPARE(view.frames(), 0L);
    QCOMPARE(view.board().lines(), 99);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(view.frames() >= 1);
    const long shown = view.frames();
    write(1);
    write(2);
    write(3);
    QTRY_COMPARE(view.frames(), shown + 1); // three bytes, one frame
    QTest::qWait(100);
    QCOMPARE(view.frames(), shown + 1);
}

// While the motors turn the frames come from a painter of their own; they must still come,
// each with the byte just written.
void TestBoardView::frames_drawn_while_the_motors_turn() {
    board::BoardsByAddress written;
    BoardView view(written, true);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(view.frames() >= 1);
    view.set_jogging(true);
    for (int value : {0x11, 0x13, 0x12}) {
        const long shown = view.frames();
        const QImage before = view.canvas()->frame();
        written.feed(0x378, value);
        view.written();
        QTRY_COMPARE(view.frames(), shown + 1);
        QCOMPARE(view.board().lines(), value);
        QVERIFY(view.canvas()->frame() != before); // another line lit
    }
    view.set_jogging(false);
}

// On a real port a byte written where no port answers leaves the board as it was, and the
// heading says why; a refused byte is not shown.
void TestBoardView::shows_only_what_reached_a_port() {
    fixtures::FakeSystem sys;
    QTemporaryDir dir;
    HardwarePorts hw({{0, 0x378}}, sys, "/dev", dir.path().toStdString(), dir.path().toStdString());
    board::BoardsByAddress written;
    BoardView view(written, true);
    TapPort tap(
        hw,
        [&](int port, int value) {
            written.feed(port, value);
            view.written();
        },
        [&](int port) { view.no_port(port); });
    const QString usual = view.heading();
    tap.Out32(0x378, 0x71);
    tap.Out32(0x300, 0x00);
    QCOMPARE(view.board().lines(), 0x71);
    QCOMPARE(view.board().latch(Axis::X), 1);
    QCOMPARE(view.heading(),
             QString("нет порта по адресу 0x300: байт никуда не записан, плата показана как была"));
    sys.data_err = EIO;
    QVERIFY_THROWS_EXCEPTION(PortAccessError, tap.Out32(0x378, 0x02));
    QCOMPARE(view.board().lines(), 0x71);
    sys.data_err = 0;
    // Refused again within the second: nothing reached the port.
    QVERIFY_THROWS_EXCEPTION(PortAccessError, tap.Out32(0x378, 0x00));
    QCOMPARE(view.board().lines(), 0x71);
    QVERIFY(view.heading() != usual);
}

void TestBoardView::opened_from_the_main_window_data() {
    QTest::addColumn<bool>("by_menu");
    QTest::newRow("context menu") << true;
    QTest::newRow("Ctrl+B") << false;
}

void TestBoardView::opened_from_the_main_window() {
    QFETCH(bool, by_menu);
    Pair w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    QVERIFY(!w.view.isVisible());
    if (by_menu)
        pick_from_context_menu(w.form, w.form.BoardAction->text());
    else
        QTest::keyClick(w.form.Memo1, Qt::Key_B, Qt::ControlModifier);
    QTRY_VERIFY(w.view.isVisible());
    QVERIFY(w.view.frames() >= 1);
    QVERIFY(w.errors.messages.isEmpty());
    // The main window keeps its size and layout.
    QCOMPARE(w.form.size(), QSize(512, 649));
}

// The tick chosen in the main window's menu shows in the board window, and the one chosen
// there is the jog timer's, with the menu's tick following.
void TestBoardView::jog_tick_chosen_in_either_window() {
    Pair w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    QCOMPARE(w.view.jog_tick_box()->currentText(), QStringLiteral("1 мс"));
    pick_from_context_menu(w.form, QStringLiteral("Такт шага мотора"), QStringLiteral("5 мс"));
    QTRY_COMPARE(w.form.Timer1->interval(), 5);
    QCOMPARE(w.view.jog_tick_box()->currentText(), QStringLiteral("5 мс"));

    w.form.BoardAction->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(&w.view));
    w.view.jog_tick_box()->setFocus();
    QTest::keyClick(w.view.jog_tick_box(), Qt::Key_Down);
    QCOMPARE(w.form.Timer1->interval(), 20);
    QCOMPARE(w.form.JogTickActions->checkedAction()->text(), QStringLiteral("20 мс"));
    // A run under way goes on at the new pace.
    w.form.Button4Click();
    QVERIFY(w.form.Timer1->isActive());
    QCOMPARE(w.form.Timer1->interval(), 20);
}

// The colour at a point of the board window's drawing, once the frame with it has come.
QColor drawn(BoardView& view, QPoint at) {
    return view.canvas()->drawn_at(at);
}

bool lit(const QColor& c) {
    // The path's amber over the board's green or the copper: red and green high, blue low.
    return c.red() > 200 && c.green() > 140 && c.blue() < 120;
}

// The mark on a point in the board window's drawing, once the frame with it has come.
bool marked(BoardView& view, const char* id, board::MarkKind kind) {
    const double scale = view.canvas()->scale();
    return fixtures::mark_seen(view.canvas()->frame(), board::at(*board::node(id)) * scale, kind);
}

void TestBoardView::readings_typed_give_verdicts_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<board::MarkKind>("mark");
    QTest::addColumn<QString>("first_suspect"); // by name and id; empty: none
    QTest::newRow("a 1, comma") << "4,9"
                                << "как ожидалось" << board::MarkKind::AsExpected << "";
    QTest::newRow("a 1, dot, blank") << " 3.2"
                                     << "как ожидалось" << board::MarkKind::AsExpected << "";
    QTest::newRow("a 0") << "0,05"
                         << "не так" << board::MarkKind::NotAsExpected
                         << "дорожка к ножке 1 ТМ5 №2 (track:TM5.2:1)";
    QTest::newRow("between") << "1.5"
                             << "не определено" << board::MarkKind::Undefined
                             << "дорожка к ножке 1 ТМ5 №2 (track:TM5.2:1)";
}

// Step 1 asks for data line 0 at the connector and at the three latches. The connector pin is
// typed right, then latch 2's input as each case gives it, through the entries themselves.
void TestBoardView::readings_typed_give_verdicts() {
    QFETCH(QString, typed);
    QFETCH(QString, verdict);
    QFETCH(board::MarkKind, mark);
    QFETCH(QString, first_suspect);
    Pair w;
    w.form.Button2Click();
    w.form.BoardAction->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(&w.view));
    QCOMPARE(w.view.step(), 1);
    QCOMPARE(w.view.check_list()->rowCount(), 4);
    QCOMPARE(w.view.check_list()->item(2, 0)->toolTip().left(7), QStringLiteral("TM5.2:1"));

    QTest::keyClicks(w.view.entry(0), QStringLiteral("4,9"));
    QTest::keyClicks(w.view.entry(2), typed);
    QCOMPARE(w.view.check_list()->item(0, 4)->text(), QStringLiteral("как ожидалось"));
    QCOMPARE(w.view.check_list()->item(2, 4)->text(), verdict);
    QCOMPARE(w.view.check_list()->item(1, 4)->text(), QStringLiteral("не измерено"));
    QTRY_VERIFY(marked(w.view, "TM5.2:1", mark));
    QVERIFY(marked(w.view, "LPT:2", board::MarkKind::AsExpected));
    QVERIFY(!marked(w.view, "LPT:2", board::MarkKind::MeasureHere));
    // Not read yet: where to measure, never the step pictures' red.
    QVERIFY(marked(w.view, "TM5.1:1", board::MarkKind::MeasureHere));
    const QString suspects = w.view.suspects()->toPlainText();
    if (first_suspect.isEmpty())
        QVERIFY(!suspects.contains(QStringLiteral("1. ")));
    else
        QVERIFY2(suspects.contains(QStringLiteral("1. ") + first_suspect), qPrintable(suspects));
    QCOMPARE(w.view.summary()->text(), first_suspect.isEmpty()
                                           ? QStringLiteral("2 из 2 проверок как ожидалось")
                                           : QStringLiteral("1 из 2 проверок как ожидалось"));

    // Cleared, the reading is gone and its ring is grey again.
    w.view.entry(2)->selectAll();
    QTest::keyClick(w.view.entry(2), Qt::Key_Backspace);
    QCOMPARE(w.view.check_list()->item(2, 4)->text(), QStringLiteral("не измерено"));
    QTRY_VERIFY(marked(w.view, "TM5.2:1", board::MarkKind::MeasureHere));
    QVERIFY(w.errors.messages.isEmpty());
}

// The quick buttons give a reading without a number; text that is no number is refused.
void TestBoardView::quick_buttons_and_refused_text() {
    Pair w;
    w.form.Button2Click();
    w.form.BoardAction->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(&w.view));
    QTest::mouseClick(w.view.not_so_button(0), Qt::LeftButton);
    QCOMPARE(w.view.check_list()->item(0, 4)->text(), QStringLiteral("не так"));
    QTest::mouseClick(w.view.as_expected_button(0), Qt::LeftButton);
    QCOMPARE(w.view.check_list()->item(0, 4)->text(), QStringLiteral("как ожидалось"));
    QTest::keyClicks(w.view.entry(1), QStringLiteral("4,x"));
    QCOMPARE(w.view.check_list()->item(1, 4)->text(), QStringLiteral("не число"));
    QVERIFY(w.view.session().find(1, "TM5.1:1") == nullptr);
    QTest::keyClicks(w.view.entry(3), QStringLiteral("250"));
    QCOMPARE(w.view.check_list()->item(3, 4)->text(), QStringLiteral("вне ±100 В"));
    QCOMPARE(w.view.session().readings.size(), std::size_t(1));
}

// A row of the step just left lives until the event loop turns again; a press on it then must
// not act on the next step's shorter list.
void TestBoardView::old_rows_do_not_act_on_the_next_step() {
    Pair w;
    for (int i = 0; i < 4; ++i)
        w.form.Button2Click();
    w.form.BoardAction->trigger();
    QCOMPARE(w.view.check_list()->rowCount(), 4);
    QPointer<QPushButton> old = w.view.not_so_button(3);
    w.form.Button2Click();
    QCOMPARE(w.view.check_list()->rowCount(), 3);
    if (old)
        old->click();
    QVERIFY(w.view.session().readings.empty());
}

// A click near a point on the drawing selects its row, and its signal lights from the
// connector pin along the data line's bus to the latch pin; another signal stays dark.
void TestBoardView::point_clicked_lights_its_path() {
    Pair w;
    for (int i = 0; i < 10; ++i)
        w.form.Button2Click(); // step 10: latch outputs and driver transistors
    w.form.BoardAction->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(&w.view));
    QCOMPARE(w.view.step(), 10);
    const QPoint vt5 = board::at(*board::node("VT5:EC"));
    const double scale = w.view.canvas()->scale();
    QTest::mouseClick(w.view.canvas(), Qt::LeftButton, {}, (vt5 + QPoint(3, -2)) * scale);
    QCOMPARE(w.view.check_list()->item(w.view.selected_row(), 0)->toolTip().left(6),
             QStringLiteral("VT5:EC"));
    // Latch 2's input pin 1 and the connector's pin 2 are on VT5's path.
    QTRY_VERIFY(lit(drawn(w.view, board::latch_pin(Axis::Y, 1))));
    QVERIFY(lit(drawn(w.view, board::lpt_pin(2))));
    // The lead from the driver's collector to the motor connector: VT5's lit, VT1's dark.
    auto lead = [](Axis axis) {
        return (board::driver_collector(axis, 0) + board::black_lead(axis, 0)) / 2;
    };
    QVERIFY(lit(drawn(w.view, lead(Axis::Y))));
    QVERIFY(!lit(drawn(w.view, lead(Axis::X))));
    // A click on the board where no point is leaves the selection.
    QTest::mouseClick(w.view.canvas(), Qt::LeftButton, {}, QPoint(600, 480) * scale);
    QCOMPARE(w.view.check_list()->item(w.view.selected_row(), 0)->toolTip().left(6),
             QStringLiteral("VT5:EC"));
}

// The list follows the main window's step; after the last step the window sums up the session.
void TestBoardView::summary_after_the_last_step() {
    Pair w;
    w.form.BoardAction->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(&w.view));
    // Step 0: the supplies and the ground.
    QCOMPARE(w.view.check_list()->rowCount(), 3);
    w.form.Button2Click();
    QTest::keyClicks(w.view.entry(0), QStringLiteral("0"));
    while (w.form.procedure().step_no() < 15)
        w.form.Button2Click();
    QCOMPARE(w.view.check_list()->rowCount(), 6);
    QTest::mouseClick(w.view.not_so_button(0), Qt::LeftButton); // M:X+
    w.view.select_row(-1);
    QCOMPARE(w.view.summary()->text(), QStringLiteral("Итог: 0 из 2 проверок как ожидалось"));
    const QString all = w.view.suspects()->toPlainText();
    QVERIFY2(all.contains(QStringLiteral("шаг 1, ")) && all.contains(QStringLiteral("шаг 15, ")),
             qPrintable(all));
    w.form.Button1Click();
    QCOMPARE(w.view.step(), 14);
}

// Through the window's own buttons, with the file dialog answered: a session is saved where the
// person says, opened again in another run with the same verdicts; a bad file is refused with
// a message and loads nothing; a cancelled dialog writes nothing; the report is written.
void TestBoardView::session_saved_opened_and_reported() {
    QTemporaryDir dir;
    QString answer;
    QStringList suggested;
    auto chooser = [&](BoardView::FileAsk, const QString& path) {
        suggested << path;
        return answer;
    };
    const QString kept = dir.filePath(QStringLiteral("kept.json"));
    {
        Pair w;
        w.view.set_file_chooser(chooser);
        w.form.Button2Click();
        w.form.BoardAction->trigger();
        QTest::keyClicks(w.view.entry(0), QStringLiteral("4,9"));
        QTest::keyClicks(w.view.entry(2), QStringLiteral("0,1"));
        // The report's head: + and * are text in its fields, not checks of a row.
        type_text(w.view.report_head()->customer(), QStringLiteral("Иванов, +7 *1"));
        type_text(w.view.report_head()->notes(), QStringLiteral("перемычка на X"));
        QCOMPARE(w.view.session().head.customer, std::string("Иванов, +7 *1"));
        QCOMPARE(w.view.session().readings.size(), std::size_t(2));
        answer.clear(); // cancelled
        QTest::mouseClick(w.view.save_button(), Qt::LeftButton);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
        answer = kept;
        QTest::mouseClick(w.view.save_button(), Qt::LeftButton);
        QVERIFY(QFile::exists(kept));
        QVERIFY(w.errors.messages.isEmpty());
        QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (!QFileInfo(documents).isDir())
            documents = QDir::homePath();
        QVERIFY2(suggested.last().startsWith(documents + QLatin1Char('/')) &&
                     suggested.last().contains(QDate::currentDate().toString(Qt::ISODate)) &&
                     suggested.last().endsWith(QStringLiteral(".json")),
                 qPrintable(suggested.last()));
        answer = dir.filePath(QStringLiteral("report.html"));
        QTest::mouseClick(w.view.report_button(), Qt::LeftButton);
        QFile report(answer);
        QVERIFY(report.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(report.readAll()).contains(QStringLiteral("TM5.2:1")));
    }
    Pair w;
    w.view.set_file_chooser(chooser);
    w.form.Button2Click();
    w.form.BoardAction->trigger();
    answer = kept;
    QTest::mouseClick(w.view.open_button(), Qt::LeftButton);
    QVERIFY(w.errors.messages.isEmpty());
    QCOMPARE(w.view.entry(0)->text(), QStringLiteral("4,90"));
    QCOMPARE(w.view.entry(2)->text(), QStringLiteral("0,10"));
    QCOMPARE(w.view.check_list()->item(2, 4)->text(), QStringLiteral("не так"));
    QCOMPARE(w.view.session().port, std::string("888"));
    QCOMPARE(w.view.session().simulated, std::optional<bool>(true));
    QCOMPARE(w.view.report_head()->customer()->text(), QStringLiteral("Иванов, +7 *1"));
    QCOMPARE(w.view.session().head.notes, std::string("перемычка на X"));
    QTRY_VERIFY(marked(w.view, "TM5.2:1", board::MarkKind::NotAsExpected));

    const QString bad = dir.filePath(QStringLiteral("bad.json"));
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(
        R"({"format": "test-qor-cnc-session/1", "readings": [{"step": 1, "point": "LPT:2", "value": 0.1}, {"step": 1, "point": "LPT:77", "value": 1}]})");
    file.close();
    answer = bad;
    QTest::mouseClick(w.view.open_button(), Qt::LeftButton);
    QCOMPARE(w.errors.messages.size(), 1);
    QVERIFY2(w.errors.messages[0].contains(QStringLiteral("LPT:77")),
             qPrintable(w.errors.messages[0]));
    QCOMPARE(w.view.session().readings.size(), std::size_t(2));
    QCOMPARE(w.view.entry(0)->text(), QStringLiteral("4,90"));
}

void TestBoardView::typed_non_numbers_never_saved_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("verdict");
    QTest::newRow("nan") << "nan"
                         << "не число";
    QTest::newRow("inf") << "inf"
                         << "не число";
    QTest::newRow("1e999") << "1e999"
                           << "не число";
    QTest::newRow("-nan") << "-nan"
                          << "не число";
    QTest::newRow("beyond 100 V") << "100,5"
                                  << "вне ±100 В";
}

// What is no reading gets no verdict and never reaches a file: the session saved after it
// opens again, with the good reading it held.
void TestBoardView::typed_non_numbers_never_saved() {
    QFETCH(QString, typed);
    QFETCH(QString, verdict);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("after.json"));
    Pair w;
    w.view.set_file_chooser([&](BoardView::FileAsk, const QString&) { return path; });
    w.form.Button2Click();
    w.form.BoardAction->trigger();
    QTest::keyClicks(w.view.entry(0), QStringLiteral("4,9"));
    QTest::keyClicks(w.view.entry(2), QStringLiteral("4,8"));
    w.view.entry(2)->selectAll();
    QTest::keyClicks(w.view.entry(2), typed);
    QTest::keyClick(w.view.entry(2), Qt::Key_Return);
    QCOMPARE(w.view.check_list()->item(2, 4)->text(), verdict);
    QVERIFY(w.view.session().find(1, "TM5.2:1") == nullptr);
    QTest::mouseClick(w.view.save_button(), Qt::LeftButton);
    QVERIFY(w.errors.messages.isEmpty());
    const diagnosis::SessionRecord back = session::load_session(path);
    QCOMPARE(back.readings.size(), std::size_t(1));
    QCOMPARE(back.readings[0].point, std::string("LPT:2"));
}

// The session the window judges is the one with the program's context: on the simulated
// board a wrong connector reading names the simulated board first, and the report written
// from the window names the port.
void TestBoardView::live_session_knows_the_board_is_simulated() {
    QTemporaryDir dir;
    const QString report = dir.filePath(QStringLiteral("report.html"));
    Pair w;
    w.view.set_file_chooser([&](BoardView::FileAsk, const QString&) { return report; });
    w.form.Button2Click();
    w.form.BoardAction->trigger();
    QTest::keyClicks(w.view.entry(0), QStringLiteral("0,02"));
    QVERIFY2(
        w.view.suspects()->toPlainText().contains(QStringLiteral("1. имитация платы (simulated)")),
        qPrintable(w.view.suspects()->toPlainText()));
    QCOMPARE(w.view.session().simulated, std::optional<bool>(true));
    QCOMPARE(w.view.session().port, std::string("888"));
    QVERIFY(!w.view.session().port_found.has_value()); // no port is written on this board
    QCOMPARE(w.view.session().jog_tick_ms, std::optional<int>(1));
    // The port box retyped: the session follows.
    w.form.Edit1->setText(QStringLiteral("0x378"));
    QCOMPARE(w.view.session().port, std::string("0x378"));
    QTest::mouseClick(w.view.report_button(), Qt::LeftButton);
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    QVERIFY2(html.contains(QStringLiteral("0x378 (плата имитировалась)")), qPrintable(html));
}

// The drivers' supply is the session's, set in the window: it moves the closed drivers'
// band and their verdicts, and goes into the file.
void TestBoardView::supply_set_in_the_window() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("nine.json"));
    Pair w;
    w.view.set_file_chooser([&](BoardView::FileAsk, const QString&) { return path; });
    while (w.form.procedure().step_no() < 14)
        w.form.Button2Click();
    w.form.BoardAction->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(&w.view));
    int row = -1;
    for (int r = 0; r < w.view.check_list()->rowCount(); ++r)
        if (w.view.check_list()->item(r, 0)->toolTip().startsWith(QStringLiteral("VT1:EC")))
            row = r;
    QVERIFY(row >= 0);
    QTest::keyClicks(w.view.entry(row), QStringLiteral("8,9"));
    QCOMPARE(w.view.check_list()->item(row, 4)->text(), QStringLiteral("не определено"));
    QCOMPARE(w.view.check_list()->item(row, 1)->text(), QStringLiteral("≥ 9,6 В (0,8 × 12,0 В)"));
    QDoubleSpinBox* supply = w.view.supply_box();
    supply->setFocus();
    supply->selectAll();
    QTest::keyClicks(supply, QStringLiteral("9"));
    QCOMPARE(w.view.session().supply_volts, 12.0); // not at every key
    QTest::keyClick(supply, Qt::Key_Return);
    QCOMPARE(w.view.session().supply_volts, 9.0);
    QCOMPARE(w.view.check_list()->item(row, 1)->text(), QStringLiteral("≥ 7,2 В (0,8 × 9,0 В)"));
    QCOMPARE(w.view.check_list()->item(row, 4)->text(), QStringLiteral("как ожидалось"));
    // The drawing names the same band beside the closed drivers as the list does.
    const auto drawn_at = [&](double volts) {
        return board::draw_live(w.view.board(), volts, w.view.heading(), w.view.overlay(),
                                w.view.canvas()->scale());
    };
    QVERIFY(drawn_at(9.0) != drawn_at(12.0));
    QTRY_VERIFY(w.view.canvas()->frame() == drawn_at(9.0));
    QTest::mouseClick(w.view.save_button(), Qt::LeftButton);
    QCOMPARE(session::load_session(path).supply_volts, 9.0);
}

// With sessions kept: "Новый сеанс" closes the board's session and empties the list; "Открыть…"
// lists the kept sessions, and the one chosen goes on in its own file.
void TestBoardView::new_session_and_kept_sessions() {
    fixtures::DataHome home;
    session::Keeper keeper;
    Pair w;
    w.view.keep_with(keeper);
    w.form.Button2Click();
    w.form.BoardAction->trigger();
    QTest::keyClicks(w.view.board_name(), QStringLiteral("12-A"));
    QVERIFY(w.view.session().board.empty()); // not at every key
    QTest::keyClick(w.view.board_name(), Qt::Key_Return);
    QCOMPARE(w.view.session().board, std::string("12-A"));
    QTest::keyClicks(w.view.entry(0), QStringLiteral("4,9"));
    keeper.flush();
    QCOMPARE(home.files().size(), 1);
    const QString first = home.sessions() + QLatin1Char('/') + home.files()[0];
    QTRY_VERIFY(w.view.keep_note()->text().contains(QDir::toNativeSeparators(first)));

    QTest::mouseClick(w.view.new_session_button(), Qt::LeftButton);
    QCOMPARE(w.view.entry(0)->text(), QString());
    QCOMPARE(w.view.board_name()->text(), QString());
    QVERIFY(w.view.session().readings.empty());
    keeper.flush();
    QVERIFY(session::load_session(first).closed);

    std::vector<session::KeptSession> offered;
    w.view.set_kept_chooser([&](const std::vector<session::KeptSession>& kept) {
        offered = kept;
        return QString::fromStdString(kept.at(0).path);
    });
    QTest::mouseClick(w.view.open_button(), Qt::LeftButton);
    QVERIFY(w.errors.messages.isEmpty());
    QCOMPARE(offered.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(session::describe(offered[0])).left(19),
             QStringLiteral("плата «12-A», ") + QDate::currentDate().toString("dd.MM"));
    QCOMPARE(w.view.entry(0)->text(), QStringLiteral("4,90"));
    QCOMPARE(w.view.board_name()->text(), QStringLiteral("12-A"));
    QTest::keyClicks(w.view.entry(2), QStringLiteral("4,7"));
    keeper.flush();
    QCOMPARE(home.files().size(), 1);
    const diagnosis::SessionRecord kept = session::load_session(first);
    QCOMPARE(kept.readings.size(), std::size_t(2));
    QVERIFY(!kept.closed);
}

// The dialogs start in the documents folder, or at home where the desktop has none; never in
// the program's own folder.
void TestBoardView::file_dialog_starts_in_documents_or_home() {
    QTemporaryDir home;
    const QByteArray old_home = qgetenv("HOME"), old_config = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toUtf8());
    const QString no_documents = BoardView::suggested_path(BoardView::FileAsk::Save);
    const QString open_no_documents = BoardView::suggested_path(BoardView::FileAsk::Open);
    QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Documents")));
    const QString documents = BoardView::suggested_path(BoardView::FileAsk::Report);
    qputenv("HOME", old_home);
    if (old_config.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", old_config);
    QCOMPARE(QFileInfo(no_documents).path(), home.path());
    QCOMPARE(open_no_documents, home.path());
    QCOMPARE(QFileInfo(documents).path(), home.filePath(QStringLiteral("Documents")));
    QVERIFY(documents.endsWith(QStringLiteral(".pdf")));
}

// Above the suspects: what the readings say is wrong and where to measure next; Ctrl+N goes to
// that step as Next and Back do, its bytes written, with the point's row selected. The step
// never changes without the key.
// A session whose fault was found opens with "Исправлено" enabled; Ctrl+R records the repair
// with its time, the rows lose the readings it set aside and the guide asks for the reading
// that confirms it. Saved and opened again, the repair is there and the report shows it.
void TestBoardView::a_repair_in_the_window() {
    QTemporaryDir dir;
    const QString found = dir.filePath(QStringLiteral("found.json"));
    const QString repaired = dir.filePath(QStringLiteral("repaired.json"));
    const QString report = dir.filePath(QStringLiteral("report.html"));
    diagnosis::GuidedRun run = diagnosis::follow_guide({board::parse_fault("VT7@open")});
    QCOMPARE(run.last.kind, diagnosis::Proposal::Kind::Found);
    session::save_session(found, run.session);
    QString answer;
    auto chooser = [&](BoardView::FileAsk, const QString&) { return answer; };
    {
        Pair w;
        w.view.set_file_chooser(chooser);
        w.form.BoardAction->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(&w.view));
        QVERIFY(!w.view.repaired_button()->isEnabled());
        answer = found;
        QTest::mouseClick(w.view.open_button(), Qt::LeftButton);
        QVERIFY(w.errors.messages.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(w.view.repaired_button()->isEnabled(), fixtures::kGuideWaitMs);
        QVERIFY2(w.view.suspects()->toPlainText().startsWith(QStringLiteral("Найдено: ")),
                 qPrintable(w.view.suspects()->toPlainText()));
        const std::size_t before = w.view.session().readings.size();
        QTest::keyClick(&w.view, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(w.view.session().repairs.size(), std::size_t(1));
        QVERIFY(!w.view.session().repairs[0].time.empty());
        QCOMPARE(w.view.session().repairs[0].parts, run.last.parts);
        QVERIFY(w.view.session().readings.size() < before);
        QTRY_VERIFY(!w.view.repaired_button()->isEnabled());
        QTRY_VERIFY2_WITH_TIMEOUT(
            w.view.suspects()->toPlainText().contains(QStringLiteral("Измерьте дальше: шаг ")),
            qPrintable(w.view.suspects()->toPlainText()), fixtures::kGuideWaitMs);
        answer = repaired;
        QTest::mouseClick(w.view.save_button(), Qt::LeftButton);
    }
    Pair w;
    w.view.set_file_chooser(chooser);
    w.form.BoardAction->trigger();
    answer = repaired;
    QTest::mouseClick(w.view.open_button(), Qt::LeftButton);
    QVERIFY(w.errors.messages.isEmpty());
    QCOMPARE(w.view.session().repairs.size(), std::size_t(1));
    const diagnosis::Proposal confirm = diagnosis::propose(w.view.session(), w.view.step());
    QVERIFY2(confirm.why.find("confirm the repair") != std::string::npos, confirm.why.c_str());
    answer = report;
    QTest::mouseClick(w.view.report_button(), Qt::LeftButton);
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    QVERIFY2(html.contains(QStringLiteral("Найдено и исправлено: ")), qPrintable(html));
    QVERIFY(html.contains(QStringLiteral("до ремонта")));
    QVERIFY(html.contains(QStringLiteral("плата целиком не проверена")));
}

void TestBoardView::findings_and_what_to_measure_next() {
    Pair w;
    w.form.BoardAction->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(&w.view));
    QCOMPARE(w.view.step(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(w.view.proposals() > 0, fixtures::kGuideWaitMs);
    const diagnosis::Proposal first = diagnosis::propose(w.view.session(), 0);
    QCOMPARE(first.kind, diagnosis::Proposal::Kind::Next);
    QVERIFY2(w.view.suspects()->toPlainText().startsWith(
                 QStringLiteral("Измерьте дальше: шаг %1, ").arg(first.point->step)),
             qPrintable(w.view.suspects()->toPlainText()));
    QCOMPARE(w.view.step(), 0);

    w.view.take_proposal_action()->trigger();
    QCOMPARE(w.view.step(), first.point->step);
    QCOMPARE(w.form.procedure().step_no(), first.point->step);
    QVERIFY(w.view.check_list()
                ->item(w.view.selected_row(), 0)
                ->toolTip()
                .startsWith(QString::fromStdString(first.point->id()) + " —"));

    // Back at step 0, a 9 V supply typed in: one reading alone accuses nothing, the guide asks
    // for it again; read again, the guide finds it, and the box says so first.
    while (w.form.procedure().step_no() > 0)
        w.form.Button1Click();
    int row = -1;
    for (int r = 0; r < w.view.check_list()->rowCount(); ++r)
        if (w.view.check_list()->item(r, 0)->toolTip().startsWith(QStringLiteral("+12V")))
            row = r;
    QVERIFY(row >= 0);
    QTest::keyClicks(w.view.entry(row), QStringLiteral("9"));
    QTest::keyClick(w.view.entry(row), Qt::Key_Return);
    // The guide's points taken with Ctrl+N and read as a board on a 9 V supply reads them; no
    // "Найдено" before the guide says it has found the fault.
    const board::Simulator nine({board::parse_fault("+12V@9")});
    for (int i = 0; i < 8; ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(!w.view.proposing(), fixtures::kGuideWaitMs);
        const diagnosis::Proposal next = diagnosis::propose(w.view.session(), w.view.step());
        if (next.kind != diagnosis::Proposal::Kind::Next)
            break;
        QVERIFY2(!w.view.suspects()->toPlainText().startsWith(QStringLiteral("Найдено")),
                 qPrintable(w.view.suspects()->toPlainText()));
        w.view.take_proposal_action()->trigger();
        board::Simulator sim = nine;
        for (int s = 0; s <= next.point->step; ++s)
            sim.enter(s);
        const board::Meter m = sim.read(next.point->id());
        QLineEdit* entry = w.view.entry(w.view.selected_row());
        entry->setFocus();
        entry->clear();
        QTest::keyClicks(entry, m.kind == board::Meter::Kind::Volts
                                    ? QString::number(m.volts, 'f', 2).replace('.', ',')
                                : m.kind == board::Meter::Kind::Ok ? QStringLiteral("+")
                                                                   : QStringLiteral("*"));
        QTest::keyClick(entry, Qt::Key_Return);
    }
    QTRY_VERIFY2_WITH_TIMEOUT(w.view.suspects()->toPlainText().startsWith(QStringLiteral(
                                  "Найдено: питание +12 В (+12V) — питание 9,0 В вместо 12 В")),
                              qPrintable(w.view.suspects()->toPlainText()), fixtures::kGuideWaitMs);
}

// Step 2 drives data line 1 only: pin 4 beside it is a point the step decides without naming
// it, and the one that shows a bridge. Ctrl+T lists such points; the one chosen gets a row of
// its own for as long as the session holds a reading there.
void TestBoardView::other_points_get_rows() {
    Pair w;
    w.form.Button2Click();
    w.form.Button2Click();
    w.form.BoardAction->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(&w.view));
    w.view.activateWindow();
    QTRY_VERIFY(w.view.isActiveWindow());
    QCOMPARE(w.view.step(), 2);
    const int own = w.view.check_list()->rowCount();
    QComboBox* others = w.view.other_points_box();
    const auto listed = [others](const QString& id) { return others->findData(id) >= 0; };
    QVERIFY(listed("LPT:4"));
    QVERIFY(!listed("LPT:3"));    // the step's own
    QVERIFY(!listed("TM5.1:14")); // an earlier step's latch output: not decided here

    QTest::keyClick(w.view.entry(0), Qt::Key_T, Qt::ControlModifier);
    QTRY_VERIFY(others->view()->isVisible());
    while (others->view()->currentIndex().data(Qt::UserRole).toString() != "LPT:4")
        QTest::keyClick(others->view(), Qt::Key_Down);
    QTest::keyClick(others->view(), Qt::Key_Return);
    QCOMPARE(w.view.check_list()->rowCount(), own + 1);
    QCOMPARE(w.view.selected_row(), own);
    QCOMPARE(w.view.row_point(own).id(), std::string("LPT:4"));
    QTRY_COMPARE(QApplication::focusWidget(), w.view.entry(own));
    QVERIFY(!listed("LPT:4"));

    type_text(QApplication::focusWidget(), QStringLiteral("1,6"));
    const diagnosis::Entry* e = w.view.session().find(2, "LPT:4");
    QVERIFY(e);
    QCOMPARE(e->value.volts, 1.6);
    QCOMPARE(w.view.check_list()->item(own, 4)->text(), QStringLiteral("не определено"));
    QTRY_VERIFY_WITH_TIMEOUT(
        w.view.suspects()->toPlainText().contains(QStringLiteral("bridge:D1-D2")),
        fixtures::kGuideWaitMs);

    // Another step and back: the reading brings its row back.
    w.form.Button2Click();
    QCOMPARE(w.view.check_list()->rowCount(), int(diagnosis::step_points(3).size()));
    w.form.Button1Click();
    QCOMPARE(w.view.check_list()->rowCount(), own + 1);
    QCOMPARE(w.view.entry(own)->text(), QStringLiteral("1,60"));

    // A new session has no such reading: the step's own rows only. The saved one, opened
    // again, has it: its row comes back with it.
    QTemporaryDir dir;
    const QString file = dir.filePath("board.json");
    w.view.set_file_chooser([&](BoardView::FileAsk, const QString&) { return file; });
    QTest::mouseClick(w.view.save_button(), Qt::LeftButton);
    QTest::mouseClick(w.view.new_session_button(), Qt::LeftButton);
    QCOMPARE(w.view.check_list()->rowCount(), own);
    QVERIFY(listed("LPT:4"));
    QTest::mouseClick(w.view.open_button(), Qt::LeftButton);
    QCOMPARE(w.view.check_list()->rowCount(), own + 1);
    QCOMPARE(w.view.entry(own)->text(), QStringLiteral("1,60"));
    QVERIFY(w.errors.messages.isEmpty());
}

// A reading given while the motors turn is in the session at once; the list shows it when the
// jog ends, so that drawing it costs the ticks nothing.
void TestBoardView::readings_during_a_jog_shown_when_it_ends() {
    Pair w;
    while (w.form.procedure().step_no() < 15)
        w.form.Button2Click();
    w.form.BoardAction->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(&w.view));
    w.form.set_jog_tick(5);
    // The proposals the steps asked for have come.
    for (long seen = -1; seen != w.view.proposals();) {
        seen = w.view.proposals();
        QTest::qWait(300);
    }
    w.form.Button4Click();
    QVERIFY(w.form.Timer1->isActive());
    w.view.select_row(1);
    QTest::mouseClick(w.view.as_expected_button(0), Qt::LeftButton);
    const std::string id = w.view.row_point(0).id();
    QVERIFY(w.view.session().find(15, id));
    QCOMPARE(w.view.check_list()->item(0, 4)->text(), QStringLiteral("не измерено"));
    QCOMPARE(w.view.check_list()->currentRow(), 1);
    const long proposals = w.view.proposals();
    QTest::qWait(100);
    QCOMPARE(w.view.proposals(), proposals); // the guide waits too
    QTRY_VERIFY_WITH_TIMEOUT(!w.form.Timer1->isActive(), 5000);
    QTRY_COMPARE(w.view.check_list()->item(0, 4)->text(), QStringLiteral("как ожидалось"));
    QCOMPARE(w.view.check_list()->currentRow(), 0); // the row the reading was given in
    QTRY_VERIFY_WITH_TIMEOUT(w.view.proposals() > proposals, fixtures::kGuideWaitMs);

    // A jog that begins before the last one's end was shown keeps it waiting for its own end.
    w.view.set_jogging(true);
    QTest::mouseClick(w.view.not_so_button(0), Qt::LeftButton);
    w.view.set_jogging(false);
    w.view.set_jogging(true);
    QTest::qWait(50);
    QCOMPARE(w.view.check_list()->item(0, 4)->text(), QStringLiteral("как ожидалось"));
    w.view.set_jogging(false);
    QTRY_COMPARE(w.view.check_list()->item(0, 4)->text(), QStringLiteral("не так"));

    // The technician's own moves of the selection during a jog stand: "+" on the selected row
    // goes on to the next row, and a button's row does not take the selection back later.
    w.view.select_row(2);
    w.view.set_jogging(true);
    fixtures::press(w.view, Qt::Key_Plus, QStringLiteral("+"));
    QCOMPARE(w.view.check_list()->currentRow(), 3);
    QTest::mouseClick(w.view.not_so_button(4), Qt::LeftButton);
    w.view.select_row(5);
    w.view.set_jogging(false);
    QTest::qWait(50); // the jog's end is caught up
    QCOMPARE(w.view.check_list()->item(4, 4)->text(), QStringLiteral("не так"));
    QCOMPARE(w.view.check_list()->item(2, 4)->text(), QStringLiteral("как ожидалось"));
    QCOMPARE(w.view.check_list()->currentRow(), 5);

    // Without a jog it shows at once.
    QTest::mouseClick(w.view.not_so_button(1), Qt::LeftButton);
    QCOMPARE(w.view.check_list()->item(1, 4)->text(), QStringLiteral("не так"));
}

QTEST_MAIN(TestBoardView)
#include "test_board_view.moc"
