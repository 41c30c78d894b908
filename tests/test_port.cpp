/*
 * Checks how the text of an address box becomes a port number and how Port uses it. The parsing
 * table feeds parse_port_address directly, with the exact error text for refused input. The other
 * tests put a Port over a MemoryPort, which stores values by address and logs each access, and
 * hand it a function that returns the box text. They show that the text is parsed anew before an
 * access, that one byte is written, and that a failed parse leaves the log empty.
 */
#include "port/address.h"
#include "port/memory_port.h"
#include "port/port.h"

#include <QtTest>

using namespace qor;

class TestPort : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void box_is_read_at_every_access();
    void write_keeps_low_byte();
    void failed_parse_makes_no_access();
};

void TestPort::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");
    // Valid forms
    QTest::newRow("decimal") << "888" << true << 0x378;
    QTest::newRow("dollar hex") << "$378" << true << 0x378;
    QTest::newRow("0x hex") << "0x378" << true << 0x378;
    QTest::newRow("0X hex") << "0X378" << true << 0x378;
    QTest::newRow("x hex") << "x378" << true << 0x378;
    QTest::newRow("X hex lower digits") << "Xabc" << true << 0xabc;
    QTest::newRow("leading spaces") << "   888" << true << 0x378;
    QTest::newRow("plus") << "+888" << true << 888;
    QTest::newRow("minus") << "-888" << true << -888;
    QTest::newRow("leading zeros") << "000888" << true << 888;
    // Eight hex digits fill all 32 bits and are taken as a signed int, so all ones is -1. The
    // minus two rows below negates that result and gives 1.
    QTest::newRow("all F is -1") << "$FFFFFFFF" << true << -1;
    QTest::newRow("negated hex") << "-$10" << true << -16;
    QTest::newRow("negated all F") << "-$FFFFFFFF" << true << 1;
    QTest::newRow("int max") << "2147483647" << true << 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int, so the literal with a minus
    // in front would have a wider type.
    QTest::newRow("int min") << "-2147483648" << true << int(-2147483647 - 1);
    // Only significant digits count towards the limit of eight: twelve are written here, but four
    // are leading zeros.
    QTest::newRow("eight digits after zeros") << "$0000FFFFFFFF" << true << -1;
    // Invalid forms
    QTest::newRow("trailing space") << "888 " << false << 0;
    // Leading spaces are skipped, a leading tab is not.
    QTest::newRow("leading tab") << "\t888" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("only spaces") << "   " << false << 0;
    QTest::newRow("int max + 1") << "2147483648" << false << 0;
    QTest::newRow("int min - 1") << "-2147483649" << false << 0;
    QTest::newRow("huge decimal") << "99999999999999999999" << false << 0;
    QTest::newRow("0x alone") << "0x" << false << 0;
    QTest::newRow("dollar alone") << "$" << false << 0;
    QTest::newRow("plus alone") << "+" << false << 0;
    QTest::newRow("minus alone") << "-" << false << 0;
    QTest::newRow("letters after digits") << "12a" << false << 0;
    QTest::newRow("nine significant hex") << "$123456789" << false << 0;
    QTest::newRow("double sign") << "+-1" << false << 0;
    QTest::newRow("hex digit in decimal") << "37f" << false << 0;
    QTest::newRow("non-ascii digit") << "８８８" << false << 0;
    QTest::newRow("double prefix") << "$0x1" << false << 0;
    QTest::newRow("blank after sign") << "- 888" << false << 0;
    // Found by fuzzing: a NUL before a hex prefix.
    QTest::newRow("NUL before x") << QString::fromUtf8("\0x378", 5) << false << 0;
}

void TestPort::parse() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, value);
    // A std::string keeps its length, so a NUL inside the text reaches the parser instead of
    // ending the text early.
    const std::string utf8 = text.toStdString();
    if (ok) {
        QCOMPARE(parse_port_address(utf8), value);
        return;
    }
    try {
        parse_port_address(utf8);
        QFAIL("parsed text that should fail");
    } catch (const ConversionError& e) {
        // what() is a C string, so a NUL in the box ends the message there.
        const QString message = "'" + text + "' is not a valid integer value";
        // Without a NUL indexOf gives -1, and left(-1) returns the whole message. With the NUL
        // first in the box it gives 1, which leaves just the opening quote.
        QCOMPARE(QString::fromUtf8(e.what()), message.left(message.indexOf(QChar(0))));
    }
}

void TestPort::box_is_read_at_every_access() {
    MemoryPort io;
    std::string box = "888";
    // The lambda captures box by reference, so later assignments to box change the address without
    // touching the port.
    Port port(io, [&] { return box; });
    port.write_port(5);
    box = "$278";
    port.write_port(6);
    QCOMPARE(port.read_port(), 6);
    box = "888";
    QCOMPARE(port.read_port(), 5);
    // An entry is write or read, address, value. The last read still finds 5 at 0x378, so the
    // write of 6 went to 0x278 alone.
    const std::vector<MemoryPort::Access> expected{
        {true, 0x378, 5}, {true, 0x278, 6}, {false, 0x278, 6}, {false, 0x378, 5}};
    QCOMPARE(io.log(), expected);
}

void TestPort::write_keeps_low_byte() {
    MemoryPort io;
    Port port(io, [] { return std::string("888"); });
    // 0x1FF is 1 1111 1111 in binary and its low byte is 0xFF; -2 ends in the byte 0xFE, which
    // reads back as 254 and not as -2.
    port.write_port(0x1FF);
    QCOMPARE(io.value_at(0x378), 0xFF);
    port.write_port(-2);
    QCOMPARE(port.read_port(), 0xFE);
    QCOMPARE(io.value_at(0x379), 0); // untouched neighbours read 0
}

void TestPort::failed_parse_makes_no_access() {
    MemoryPort io;
    // The trailing space is what makes this address fail.
    Port port(io, [] { return std::string("888 "); });
    QVERIFY_THROWS_EXCEPTION(ConversionError, port.write_port(1));
    QVERIFY_THROWS_EXCEPTION(ConversionError, port.read_port());
    QVERIFY(io.log().empty());
}

// No application object is created; nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestPort)
#include "test_port.moc"
