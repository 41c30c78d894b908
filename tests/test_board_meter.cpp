// Readings from the bench meter in the real board window, from a fake SCPI meter on 127.0.0.1:
// a steady value is the selected row's reading and the list moves on within the step, typing
// wins, the ground takes ohms, nothing is taken while the board is not where the step says,
// and Space takes a value the rule does not take by itself.

#include "board_pair.h"
#include "diagnosis/step_points.h"
#include "fake_meter.h"
#include "fixtures.h"
#include "meter/settings.h"
#include "port/simulated_board.h"
#include "port/tap_port.h"
#include "ui/board_link.h"
#include "ui/board_view.h"
#include "ui/error_box.h"
#include "ui/meter_panel.h"
#include "ui/tform1.h"

#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <stdexcept>

using namespace qor;
using qor::test::FakeMeter;

namespace {

using fixtures::press;

class SilentSink : public ErrorSink {
public:
    void show_error(const QString& message) override { messages << message; }
    QStringList messages;
};

// The simulated board behind a port that may refuse every access, as a port held by another
// driver does, or not be there at all.
class FlakyPort : public PortIo {
public:
    enum class State { Fine, Refuses, Absent };
    int Inp32(int port) override {
        refuse();
        return state == State::Fine ? board.Inp32(port) : 255;
    }
    void Out32(int port, int value) override {
        refuse();
        if (state == State::Fine)
            board.Out32(port, value);
    }
    bool answers(int) const override { return state != State::Absent; }

    SimulatedBoard board;
    State state = State::Fine;

private:
    void refuse() const {
        if (state == State::Refuses)
            throw std::runtime_error("the port is held by another driver");
    }
};

// Both windows tied as the program ties them, the board window shown, its verdicts played to
// ALSA's null device.
struct Bench {
    fixtures::PictureFolder pictures;
    FlakyPort io;
    BoardView view{io.board.boards(), false, nullptr, "null"};
    TapPort tap{io, [this](int, int) { view.written(); }, [this](int port) { view.no_port(port); },
                [this](int port, const std::string& why) {
                    view.refused(port, QString::fromStdString(why));
                }};
    SilentSink errors;
    TForm1 form{tap, errors};

    explicit Bench(int step) {
        link_board_view(form, view);
        form.show();
        while (form.procedure().step_no() < step)
            form.Button2Click();
        form.BoardAction->trigger();
    }
    MeterPanel& meter() { return *view.meter_panel(); }
    const diagnosis::Entry* reading(int row) const {
        return view.session().find(view.step(), view.row_point(row).id());
    }
    int row_of(const std::string& id) const {
        for (int row = 0; row < view.check_list()->rowCount(); ++row)
            if (view.row_point(row).id() == id)
                return row;
        return -1;
    }
};

void press_space(BoardView& view) {
    press(view, Qt::Key_Space, QStringLiteral(" "));
}

constexpr int kWait = 6000; // the meter found and a value steady, with room to spare

} // namespace

class TestBoardMeter : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void steady_values_fill_the_step_row_by_row();
    void typed_text_wins();
    void ground_takes_ohms_data();
    void ground_takes_ohms();
    void nothing_taken_while_the_board_is_elsewhere_data();
    void nothing_taken_while_the_board_is_elsewhere();
    void space_takes_what_the_rule_leaves_data();
    void space_takes_what_the_rule_leaves();
    void space_at_the_jog_step_data();
    void space_at_the_jog_step();

private:
    QTemporaryDir config_;
};

void TestBoardMeter::initTestCase() {
    // The meter chosen here is this test's alone, never the user's.
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    qor::meter::mute_sound(false);
}

// Each value that holds is the selected row's reading, marked as the meter's, its verdict
// heard; the list moves to the next row and stops at the step's last.
void TestBoardMeter::steady_values_fill_the_step_row_by_row() {
    const double values[] = {4.95, 3.1, 0.3, 4.5};
    std::atomic<int> shown{0};
    FakeMeter fake;
    fake.set_values([&](int) { return values[shown.load()]; });
    qor::meter::choose_meter(QString::fromStdString(fake.spec()));
    Bench b(1);
    QCOMPARE(b.view.check_list()->rowCount(), 4);
    QCOMPARE(b.view.selected_row(), 0);
    for (int row = 0; row < 4; ++row) {
        shown = row;
        QTRY_VERIFY_WITH_TIMEOUT(b.reading(row), kWait);
        const diagnosis::Entry& e = *b.reading(row);
        QCOMPARE(e.value, diagnosis::Value::of(values[row]));
        QCOMPARE(e.source, diagnosis::Source::Meter);
        QCOMPARE(b.view.entry(row)->text(), QString());
        QCOMPARE(b.view.step(), 1);
        QCOMPARE(b.view.selected_row(), std::min(row + 1, 3));
        if (row + 1 < 4) {
            // The kept value greyed in its row, the live one in the next.
            QCOMPARE(b.view.entry(row)->placeholderText(),
                     QString::fromStdString(board::volts(values[row], 2)) + QStringLiteral(" В"));
            QTRY_COMPARE(b.view.entry(row + 1)->placeholderText(),
                         QString::fromStdString(board::volts(values[row], 3)) +
                             QStringLiteral(" В DC"));
        }
    }
    QCOMPARE(b.view.check_list()->item(2, 4)->text(), QStringLiteral("не так"));
    QCOMPARE(b.view.check_list()->item(3, 4)->text(), QStringLiteral("как ожидалось"));
    b.meter().player().wait_idle();
    QVERIFY(b.meter().player().played() >= 1);
    QCOMPARE(b.meter().player().failed(), 0);
    // Held on the last point, the list stays at the step's last row.
    QTest::qWait(1000);
    QCOMPARE(b.view.step(), 1);
    QCOMPARE(b.form.procedure().step_no(), 1);
    QCOMPARE(b.view.selected_row(), 3);
    QCOMPARE(int(b.view.session().readings.size()), 4);
}

// A reading typed in the row stays, whatever the meter holds, and Space there is a blank of
// the text; emptied, the row takes the meter's value again.
void TestBoardMeter::typed_text_wins() {
    FakeMeter fake;
    fake.set_value(0.0); // probes in the air: nothing taken by itself
    qor::meter::choose_meter(QString::fromStdString(fake.spec()));
    Bench b(1);
    QVERIFY(QTest::qWaitForWindowExposed(&b.view));
    QLineEdit* entry = b.view.entry(0);
    entry->setFocus();
    QTest::keyClicks(entry, QStringLiteral("4,1"));
    QCOMPARE(b.reading(0)->source, diagnosis::Source::Hand);
    fake.set_value(4.95);
    QTRY_COMPARE_WITH_TIMEOUT(b.meter().live_text(), QStringLiteral("4,950 В DC"), kWait);
    QTest::qWait(1500);
    press_space(b.view);
    QCOMPARE(entry->text(), QStringLiteral("4,1 "));
    QCOMPARE(b.reading(0)->value, diagnosis::Value::of(4.1));
    QCOMPARE(b.reading(0)->source, diagnosis::Source::Hand);
    QCOMPARE(b.view.selected_row(), 0);
    entry->selectAll();
    QTest::keyClick(entry, Qt::Key_Backspace);
    QTRY_VERIFY_WITH_TIMEOUT(b.reading(0) && b.reading(0)->source == diagnosis::Source::Meter,
                             kWait);
    QCOMPARE(b.reading(0)->value, diagnosis::Value::of(4.95));
    QCOMPARE(b.view.selected_row(), 1);
}

void TestBoardMeter::ground_takes_ohms_data() {
    QTest::addColumn<double>("ohms");
    QTest::addColumn<bool>("ok");
    QTest::newRow("0,3 Ом") << 0.3 << true;
    QTest::newRow("1,99 Ом") << 1.99 << true;
    QTest::newRow("2 Ом") << 2.0 << false;
    QTest::newRow("150 Ом") << 150.0 << false;
}

// The ground's continuity: under 2 Ω as expected, else not, the ohms kept beside; a row that
// takes volts takes no ohms; the ground is the step's last row and the step stays.
void TestBoardMeter::ground_takes_ohms() {
    QFETCH(double, ohms);
    QFETCH(bool, ok);
    FakeMeter fake;
    fake.set_mode(FakeMeter::Mode::Ohms);
    fake.set_value(ohms);
    qor::meter::choose_meter(QString::fromStdString(fake.spec()));
    Bench b(0);
    QCOMPARE(b.view.selected_row(), 0); // +5V: volts
    QTRY_VERIFY_WITH_TIMEOUT(
        b.meter().note_text().contains(QStringLiteral("the meter measures ohms: set it to DC V")),
        kWait);
    QVERIFY(b.view.session().readings.empty());
    const int ground = b.row_of("GND");
    QCOMPARE(ground, b.view.check_list()->rowCount() - 1);
    b.view.select_row(ground);
    QTRY_VERIFY_WITH_TIMEOUT(b.reading(ground), kWait);
    const diagnosis::Entry& e = *b.reading(ground);
    QCOMPARE(e.value, ok ? diagnosis::Value::ok() : diagnosis::Value::bad());
    QCOMPARE(e.ohms, std::optional<double>(ohms));
    QCOMPARE(e.source, diagnosis::Source::Meter);
    QCOMPARE(int(b.view.session().readings.size()), 1);
    QCOMPARE(b.view.step(), 0);
    QCOMPARE(b.view.selected_row(), ground);
}

void TestBoardMeter::nothing_taken_while_the_board_is_elsewhere_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("heading");
    QTest::newRow("no port answers")
        << int(FlakyPort::State::Absent)
        << QStringLiteral("показание не берётся: нет порта по адресу 0x378")
        << QStringLiteral("нет порта по адресу 0x378");
    QTest::newRow("the port refuses the bytes")
        << int(FlakyPort::State::Refuses)
        << QStringLiteral("показание не берётся: порт 0x378 не принимает байты шага")
        << QStringLiteral("порт 0x378 не принял байт, плата показана как была: the port is held "
                          "by another driver");
}

// While the step's bytes do not reach the board, no value is taken, by itself or by Space;
// once they do, the value held is taken.
void TestBoardMeter::nothing_taken_while_the_board_is_elsewhere() {
    QFETCH(int, state);
    QFETCH(QString, note);
    QFETCH(QString, heading);
    FakeMeter fake;
    fake.set_value(0.0);
    qor::meter::choose_meter(QString::fromStdString(fake.spec()));
    Bench b(1);
    QVERIFY(QTest::qWaitForWindowExposed(&b.view));
    b.io.state = FlakyPort::State(state);
    b.form.Button2Click();
    const int step = b.view.step();
    QVERIFY2(b.meter().note_text().contains(note), qPrintable(b.meter().note_text()));
    QVERIFY2(b.view.heading().startsWith(heading), qPrintable(b.view.heading()));
    fake.set_value(4.95);
    QTRY_COMPARE_WITH_TIMEOUT(b.meter().live_text(), QStringLiteral("4,950 В DC"), kWait);
    QTest::qWait(1500);
    b.view.check_list()->setFocus();
    press_space(b.view);
    QVERIFY(b.view.session().readings.empty());
    QCOMPARE(b.view.selected_row(), 0);

    b.io.state = FlakyPort::State::Fine;
    b.form.Button2Click();
    QVERIFY(!b.meter().note_text().contains(QStringLiteral("показание не берётся")));
    QTRY_COMPARE_WITH_TIMEOUT(int(b.view.session().readings.size()), 1, kWait);
    QVERIFY(b.view.step() >= step);
    QCOMPARE(b.reading(0)->value, diagnosis::Value::of(4.95));
}

void TestBoardMeter::space_takes_what_the_rule_leaves_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<double>("volts");
    QTest::addColumn<bool>("first_by_itself");
    // Step 14's first twelve rows expect 0 В, which probes in the air read as well.
    QTest::newRow("0 В at step 14") << 14 << 0.0 << false;
    QTest::newRow("the same value again at step 1") << 1 << 4.9 << true;
}

// A value the rule does not take by itself (0 В, the last value again): the window says so and
// Space, in the empty entry the list moved to, takes it.
void TestBoardMeter::space_takes_what_the_rule_leaves() {
    QFETCH(int, step);
    QFETCH(double, volts);
    QFETCH(bool, first_by_itself);
    FakeMeter fake;
    fake.set_value(volts);
    qor::meter::choose_meter(QString::fromStdString(fake.spec()));
    Bench b(step);
    QVERIFY(QTest::qWaitForWindowExposed(&b.view));
    int row = 0;
    if (first_by_itself) {
        QTRY_VERIFY_WITH_TIMEOUT(b.reading(0), kWait);
        row = 1;
    }
    for (const int last = row + 2; row < last; ++row) {
        QTRY_VERIFY_WITH_TIMEOUT(b.meter().note_text().contains(QStringLiteral("пробел — взять")),
                                 kWait);
        QVERIFY(!b.reading(row));
        QCOMPARE(b.view.selected_row(), row);
        QCOMPARE(QApplication::focusWidget(), b.view.entry(row));
        press_space(b.view);
        QVERIFY(b.reading(row));
        QCOMPARE(b.reading(row)->value, diagnosis::Value::of(volts));
        QCOMPARE(b.reading(row)->source, diagnosis::Source::Meter);
        QCOMPARE(b.view.entry(row)->text(), QString());
        QCOMPARE(b.view.selected_row(), row + 1);
    }
    QCOMPARE(int(b.view.session().readings.size()), row);
}

void TestBoardMeter::space_at_the_jog_step_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("jogs");
    QTest::newRow("step 15: the row's motor turns") << int(kJogStep) << true;
    QTest::newRow("step 1: the meter's value is taken") << 1 << false;
}

// Space on the check list with a meter connected: a row that takes volts takes the steady
// value; a motor's row turns its motor, as without a meter.
void TestBoardMeter::space_at_the_jog_step() {
    QFETCH(int, step);
    QFETCH(bool, jogs);
    FakeMeter fake;
    fake.set_value(0.0);
    qor::meter::choose_meter(QString::fromStdString(fake.spec()));
    Bench b(step);
    QVERIFY(QTest::qWaitForWindowExposed(&b.view));
    QTRY_COMPARE_WITH_TIMEOUT(b.meter().live_text(), QStringLiteral("0,000 В DC"), kWait);
    if (!jogs)
        QTRY_VERIFY_WITH_TIMEOUT(b.meter().note_text().contains(QStringLiteral("пробел — взять")),
                                 kWait);
    b.view.check_list()->setFocus();
    press_space(b.view);
    QCOMPARE(b.form.Timer1->isActive(), jogs);
    QCOMPARE(b.view.session().readings.empty(), jogs);
    if (jogs)
        press(b.view, Qt::Key_Escape);
    QVERIFY(!b.form.Timer1->isActive());
}

QTEST_MAIN(TestBoardMeter)
#include "test_board_meter.moc"
