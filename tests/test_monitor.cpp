/*
 * Presets a byte in an in-memory port, runs DataLineMonitor on it, and checks what reaches the
 * indicators and the port. A poll turns the byte into a caption, a row of red pins and the spindle
 * light. A toggle then takes its direction from the red pins the last poll left, so the click
 * tests poll first. The port address comes from a text callback, where "888" is decimal for 0x378.
 */
#include "panel/monitor.h"
#include "port/address.h"
#include "port/memory_port.h"

#include <QtTest>

using namespace qor;

namespace {

// Pins 9 down to 2 map to bits 7 down to 0, so eight flags are enough and a pin outside that range
// has no slot.
class FakeIndicators : public Indicators {
public:
    void set_value_caption(int value) override { caption = QString::number(value); }
    void set_pin_red(int pin, bool on) override { red[std::size_t(bit_of_pin(pin))] = on; }
    bool pin_red(int pin) const override { return red[std::size_t(bit_of_pin(pin))]; }
    void show_spindle(bool on) override { spindle = on; }

    // Red pins as a string, Panel9 first, as the row reads: "9.7.......".
    QString row() const {
        QString s;
        for (int pin = kLastPin; pin >= kFirstPin; --pin)
            s += red[std::size_t(bit_of_pin(pin))] ? QString::number(pin) : QString(".");
        return s;
    }

    QString caption = "0";
    std::array<bool, 8> red{};
    bool spindle = false;
};

} // namespace

class TestMonitor : public QObject {
    Q_OBJECT
private slots:
    void poll_data();
    void poll();
    void click_data();
    void click();
    void stale_red_panel_subtracts();
    void box_change_switches_port();
    void broken_box_changes_nothing();
};

void TestMonitor::poll_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("row");
    QTest::newRow("0") << 0 << "........";
    QTest::newRow("255") << 255 << "98765432";
    // 0x71 is 64 + 32 + 16 + 1, so bits 6, 5, 4 and 0 turn pins 8, 7, 6 and 2 red.
    QTest::newRow("0x71") << 0x71 << ".876...2";
    QTest::newRow("128") << 128 << "9.......";
    QTest::newRow("1") << 1 << ".......2";
    QTest::newRow("0xAA") << 0xAA << "9.7.5.3.";
}

void TestMonitor::poll() {
    QFETCH(int, value);
    QFETCH(QString, row);
    MemoryPort io;
    io.Out32(0x378, value);
    Port port(io, [] { return std::string("888"); });
    FakeIndicators ind;
    ind.red.fill(true); // leftovers from an earlier poll must be cleared
    // Starts opposite to the expected state, so a poll that never touched the spindle light would
    // fail.
    ind.spindle = !(value & 128);
    DataLineMonitor(port, ind).poll();
    QCOMPARE(ind.caption, QString::number(value));
    QCOMPARE(ind.row(), row);
    QCOMPARE(ind.spindle, bool(value & 128));
    QVERIFY(io.writes_to(0x378).size() == 1); // only the set-up's write
}

void TestMonitor::click_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("pin");
    QTest::addColumn<int>("written");
    QTest::newRow("255, pin 2 clears bit 0") << 255 << 2 << 254;
    QTest::newRow("0, pin 2 sets bit 0") << 0 << 2 << 1;
    QTest::newRow("0x71, pin 8 clears bit 6") << 0x71 << 8 << 0x31;
    QTest::newRow("0x71, pin 5 sets bit 3") << 0x71 << 5 << 0x79;
    QTest::newRow("0, pin 9 sets bit 7") << 0 << 9 << 128;
    QTest::newRow("255, pin 9 clears bit 7") << 255 << 9 << 127;
}

void TestMonitor::click() {
    QFETCH(int, value);
    QFETCH(int, pin);
    QFETCH(int, written);
    MemoryPort io;
    io.Out32(0x378, value);
    Port port(io, [] { return std::string("888"); });
    FakeIndicators ind;
    DataLineMonitor monitor(port, ind);
    monitor.poll();
    // Drops the set-up's write, leaving only what the toggle sends.
    io.clear_log();
    monitor.toggle(pin);
    QVERIFY(io.writes_to(0x378) == std::vector<std::uint8_t>{std::uint8_t(written)});
}

// The toggle does its arithmetic on a fresh port value but picks the sign from the panel. Pin 3 is
// still red from the 2, so bit 1 is subtracted from 0, and -2 leaves as the byte 254.
void TestMonitor::stale_red_panel_subtracts() {
    MemoryPort io;
    io.Out32(0x378, 2);
    Port port(io, [] { return std::string("888"); });
    FakeIndicators ind;
    DataLineMonitor monitor(port, ind);
    monitor.poll();
    io.Out32(0x378, 0); // the line drops before the next poll
    io.clear_log();
    monitor.toggle(3);
    QVERIFY(io.writes_to(0x378) == std::vector<std::uint8_t>{254});
}

void TestMonitor::box_change_switches_port() {
    MemoryPort io;
    io.Out32(0x378, 7);
    io.Out32(0x278, 200);
    std::string box = "888";
    Port port(io, [&] { return box; });
    FakeIndicators ind;
    DataLineMonitor monitor(port, ind);
    monitor.poll();
    QCOMPARE(ind.caption, "7");
    // The dollar sign marks hexadecimal. The lambda holds box by reference, so the same Port moves
    // to 0x278, where 200 = 128 + 64 + 8 lights pins 9, 8 and 5.
    box = "$278";
    monitor.poll();
    QCOMPARE(ind.caption, "200");
    QCOMPARE(ind.row(), "98..5...");
}

void TestMonitor::broken_box_changes_nothing() {
    MemoryPort io;
    io.Out32(0x378, 5);
    std::string box = "888";
    Port port(io, [&] { return box; });
    FakeIndicators ind;
    DataLineMonitor monitor(port, ind);
    monitor.poll();
    box = "";
    // Cleared after the good poll, so the empty log at the end proves that neither failing call
    // got as far as the port.
    io.clear_log();
    QVERIFY_THROWS_EXCEPTION(ConversionError, monitor.poll());
    QVERIFY_THROWS_EXCEPTION(ConversionError, monitor.toggle(4));
    QCOMPARE(ind.caption, "5");
    QCOMPARE(ind.row(), ".....4.2");
    QVERIFY(io.log().empty());
}

QTEST_APPLESS_MAIN(TestMonitor)
#include "test_monitor.moc"
