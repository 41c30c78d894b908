/*
 * Checks the sixteen steps of the script, 0 to 15: how many text lines a step shows, which bytes
 * it writes to the port, whether the jog buttons appear, and which picture it names. The wording
 * is also compared letter by letter at places where spacing or look-alike letters matter. One text
 * table is filled before the first test and only read afterwards, so the tests do not depend on
 * each other's order. Each function ending in _data supplies the rows for the test of the same
 * name.
 */
#include "procedure/script.h"

#include <QtTest>

using namespace qor;

class TestScript : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once, ahead of the other slots and their data functions, so they find the
    // table filled.
    void initTestCase() { set_txt(txt); }
    void steps_data();
    void steps();
    void no_blank_lines_shown();
    void exact_lines_data();
    void exact_lines();
    void unused_steps_stay_empty();
    void outside_range();

private:
    TextTable txt;
};

using Bytes = std::vector<std::uint8_t>;

// Steps 1 to 8 write one byte with a single bit set, 1 << (step - 1): step 4 gives 8, step 8 gives
// 128.
void TestScript::steps_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("lines");
    QTest::addColumn<Bytes>("writes");
    QTest::addColumn<bool>("jog");
    QTest::addColumn<QString>("picture");
    // Bytes{0} is one write of zero, which differs from the empty Bytes{} of step 15, where
    // nothing is written.
    QTest::newRow("0 intro") << 0 << 4 << Bytes{0} << false << "img/sh0.bmp";
    QTest::newRow("1 bit 0") << 1 << 5 << Bytes{1} << false << "img/sh1.bmp";
    QTest::newRow("2 bit 1") << 2 << 5 << Bytes{2} << false << "img/sh2.bmp";
    QTest::newRow("3 bit 2") << 3 << 5 << Bytes{4} << false << "img/sh3.bmp";
    QTest::newRow("4 bit 3") << 4 << 4 << Bytes{8} << false << "img/sh4.bmp";
    QTest::newRow("5 X enable") << 5 << 4 << Bytes{16} << false << "img/sh5.bmp";
    QTest::newRow("6 Y enable") << 6 << 4 << Bytes{32} << false << "img/sh6.bmp";
    QTest::newRow("7 Z enable") << 7 << 4 << Bytes{64} << false << "img/sh7.bmp";
    QTest::newRow("8 spindle") << 8 << 6 << Bytes{128} << false << "img/sh8.bmp";
    QTest::newRow("9 spindle off") << 9 << 5 << Bytes{0} << false << "img/sh9.bmp";
    // Steps 10 to 14 write twice: 0x70 plus the four bits in the row's name, then 0. For 0100 that
    // is 0x74, then 0.
    QTest::newRow("10 latch 0001") << 10 << 8 << Bytes{0x71, 0} << false << "img/sh10.bmp";
    QTest::newRow("11 latch 0010") << 11 << 8 << Bytes{0x72, 0} << false << "img/sh11.bmp";
    QTest::newRow("12 latch 0100") << 12 << 8 << Bytes{0x74, 0} << false << "img/sh12.bmp";
    QTest::newRow("13 latch 1000") << 13 << 8 << Bytes{0x78, 0} << false << "img/sh13.bmp";
    QTest::newRow("14 latch 0000") << 14 << 7 << Bytes{0x70, 0} << false << "img/sh14.bmp";
    QTest::newRow("15 motors") << 15 << 5 << Bytes{} << true << "img/sh15.bmp";
}

void TestScript::steps() {
    QFETCH(int, step);
    QFETCH(int, lines);
    QFETCH(Bytes, writes);
    QFETCH(bool, jog);
    QFETCH(QString, picture);
    QCOMPARE(step_lines(txt, step).size(), lines);
    // The vectors are compared whole, so the order and the number of writes count as well as their
    // values.
    QVERIFY(port_writes(step) == writes);
    QCOMPARE(jog_shown(step), jog);
    QCOMPARE(picture_name(step), picture);
}

// Trimming first makes a line of spaces count as blank too.
void TestScript::no_blank_lines_shown() {
    for (int n = kFirstStep; n <= kLastStep; ++n)
        for (const QString& line : step_lines(txt, n))
            QVERIFY2(!line.trimmed().isEmpty(), qPrintable(QString("step %1").arg(n)));
}

// The index counts from 0 among the lines step_lines returns, so 7 at step 10 is the last of its
// eight.
void TestScript::exact_lines_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    const QString dashes(77, '-');
    QTest::newRow("1 separator") << 1 << 1 << dashes;
    QTest::newRow("3 separator") << 3 << 1 << dashes;
    QTest::newRow("4 no separator")
        << 4 << 1
        << "1) Проверка bit 3: на 5 контакте LPT разьема должно появится +5в. на контроллере";
    QTest::newRow("1 doubled blank") << 1 << 3
                                     << "разьем LPT  измеряем напряжение между землей (18) и (2) "
                                        "напряжение должно быть около 5в";
    QTest::newRow("1 trailing blank")
        << 1 << 4 << "2) Также +5 должно появится на 1 ноге всех трех тм5 ";
    // The letter is given by its code because Cyrillic Kha looks the same as Latin X on screen but
    // compares as different.
    QTest::newRow("5 Cyrillic Kha")
        << 5 << 3
        << QString::fromUtf8("2) Также +5 должно появится на 3 и 12 ноге тм5 №1 (ось \u0425) ");
    QTest::newRow("6 Cyrillic U")
        << 6 << 3
        << QString::fromUtf8("2) Также +5 должно появится на 3 и 12 ноге  тм5 №2 (ось \u0423) ");
    QTest::newRow("7 Latin Z") << 7 << 3
                               << "2) Также +5 должно появится на 3 и 12 ноге  тм5 №3 (ось Z) ";
    QTest::newRow("8 leading blank")
        << 8 << 5 << " эмиттер-коллектро (на рис) . оно должно быть не более 1в. для кт 972 ";
    QTest::newRow("9 four blanks")
        << 9 << 4 << "    должно быть равно напряжению питания т.е. 12в. ";
    QTest::newRow("10 inner quotes") << 10 << 7 << "  на рис. между землей и \"черным\" ";
    QTest::newRow("12 two blanks after number") << 12 << 0 << "#12  Проверяем работу ТМ5 №1 №2 №3";
    QTest::newRow("13 data line ends blank") << 13 << 1 << "- в ТМ записанны даные 1000 ";
    QTest::newRow("14 last line")
        << 14 << 6
        << "  напряжение эмиттер-коллектор (равно напряжению питания +12в) между землей и черным";
    QTest::newRow("15 Cyrillic OK")
        << 15 << 3
        << QString::fromUtf8(
               "- если не вращаются и все предудышие шаги проверены все \u041e\u041a, то ");
}

void TestScript::exact_lines() {
    QFETCH(int, step);
    QFETCH(int, index);
    QFETCH(QString, text);
    QCOMPARE(step_lines(txt, step).at(index), text);
}

// Reads the table directly, since step_lines returns nothing for a step past the last.
void TestScript::unused_steps_stay_empty() {
    for (std::size_t n = kLastStep + 1; n < kTableSteps; ++n)
        for (const QString& line : txt[n])
            QVERIFY(line.isEmpty());
}

// Tries the nearest numbers outside 0 to 15, and both neighbours of step 15 for the jog buttons.
void TestScript::outside_range() {
    QVERIFY(port_writes(-1).empty());
    QVERIFY(port_writes(16).empty());
    QVERIFY(step_lines(txt, 16).isEmpty());
    QVERIFY(step_lines(txt, 41).isEmpty());
    QVERIFY(!jog_shown(14));
    QVERIFY(!jog_shown(16));
}

QTEST_APPLESS_MAIN(TestScript)
#include "test_script.moc"
