// The meter's text, how a sample is shown, and when samples make a reading.

#include "meter/sample.h"
#include "meter/spec.h"
#include "meter/steady.h"

#include <QPointF>
#include <QtTest>

using namespace qor::meter;
using namespace std::chrono_literals;

// Lets a Sample be a column of a QTest table, which stores its values as QVariant. The macro has
// to stand outside any namespace and before the first use.
Q_DECLARE_METATYPE(qor::meter::Sample)

namespace {

// "t:v t:v ...", t in milliseconds: one sample series.
QList<QPointF> series(const QString& text) {
    // x carries the time and y the value: "0:5 250:5" becomes (0, 5) and (250, 5). A piece that is
    // not a number would read as 0.
    QList<QPointF> out;
    for (const QString& pair : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        out << QPointF(pair.section(QLatin1Char(':'), 0, 0).toDouble(),
                       pair.section(QLatin1Char(':'), 1, 1).toDouble());
    return out;
}

// A sample every step_ms from start_ms, one per value.
QString every(int start_ms, int step_ms, const QList<double>& values) {
    // every(0, 100, {4.98, 4.99}) gives "0:4.98 100:4.99". arg() writes a double with six
    // significant digits, so longer values would be rounded here.
    QStringList parts;
    for (int i = 0; i < values.size(); ++i)
        parts << QStringLiteral("%1:%2").arg(start_ms + i * step_ms).arg(values[i]);
    return parts.join(QLatin1Char(' '));
}

// Fields not named here keep their defaults; the rows for a diode or another unit set theirs
// afterwards.
Sample sample(double value, int digits, Quantity q, bool dc, bool ac) {
    Sample s;
    s.value = value;
    s.digits = digits;
    s.quantity = q;
    s.dc = dc;
    s.ac = ac;
    return s;
}

} // namespace

// Three parts are checked without any meter: the text that names one, the text of a sample, and
// the rule that turns samples into readings. The rule gets its times from the caller, so half a
// second costs no waiting.
class TestMeterRule : public QObject {
    Q_OBJECT
private slots:
    void spec_data();
    void spec();
    void format_data();
    void format();
    void steady_data();
    void steady();
    void space_takes_what_the_rule_would_not();
    void ohms_take_a_short();
};

void TestMeterRule::spec_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("driver"); // empty: refused
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("error"); // part of the refusal

    QTest::newRow("driver alone") << "victor-dmm"
                                  << "victor-dmm" << QStringList{} << "";
    QTest::newRow("serial meter") << "uni-t-ut61e-ser:conn=/dev/ttyUSB0"
                                  << "uni-t-ut61e-ser" << QStringList{"conn=/dev/ttyUSB0"} << "";
    // The options are compared as a list, so their order counts as well as their content.
    QTest::newRow("network meter, serialcomm kept in order")
        << "scpi-dmm:conn=tcp-raw/192.0.2.7/5025:serialcomm=9600/8n1"
        << "scpi-dmm" << QStringList{"conn=tcp-raw/192.0.2.7/5025", "serialcomm=9600/8n1"} << "";
    // Only the first '=' divides key from value: the key is pattern and the value a=b.
    QTest::newRow("a value may hold '='") << "demo:pattern=a=b"
                                          << "demo" << QStringList{"pattern=a=b"} << "";
    QTest::newRow("empty") << ""
                           << "" << QStringList{} << "no meter given";
    QTest::newRow("upper case driver")
        << "Victor-DMM"
        << "" << QStringList{} << "'Victor-DMM' is not a meter driver's name";
    // The message quotes the option as it was written: 'conn' here, 'conn=' in the next row.
    QTest::newRow("no value") << "scpi-dmm:conn"
                              << "" << QStringList{} << "the meter option 'conn' needs a value";
    QTest::newRow("empty value") << "scpi-dmm:conn="
                                 << "" << QStringList{} << "the meter option 'conn=' needs a value";
    // The colon opens an option that is empty, and this is refused rather than ignored.
    QTest::newRow("trailing colon") << "victor-dmm:"
                                    << "" << QStringList{} << "needs a value";
    // A repeated key is an error; neither the first nor the last value wins.
    QTest::newRow("key twice") << "scpi-dmm:conn=a:conn=b"
                               << "" << QStringList{} << "the meter option conn is given twice";
    QTest::newRow("bad key") << "scpi-dmm:Co nn=a"
                             << "" << QStringList{} << "'Co nn' is not a meter option's name";
    QTest::newRow("control character") << "scpi-dmm:conn=/dev/tty\nUSB0"
                                       << "" << QStringList{} << "control character";
}

void TestMeterRule::spec() {
    QFETCH(QString, text);
    QFETCH(QString, driver);
    QFETCH(QStringList, options);
    QFETCH(QString, error);
    // An empty driver column marks a row that must be refused. The error column is then only a
    // part of the message, and each refusal must carry the fault Setup.
    if (driver.isEmpty()) {
        try {
            parse_spec(text.toStdString());
            // Reached only if nothing was thrown; it records the failure and leaves the test.
            QFAIL("not refused");
        } catch (const MeterError& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(error), e.what());
            QCOMPARE(e.fault(), Fault::Setup);
        }
        return;
    }
    const Spec s = parse_spec(text.toStdString());
    QCOMPARE(QString::fromStdString(s.driver), driver);
    QStringList got;
    for (const auto& [k, v] : s.options)
        got << QString::fromStdString(k + "=" + v);
    QCOMPARE(got, options);
    // Writing the spec out and parsing it again must give an equal one, so a spec can be stored as
    // text and read back.
    QCOMPARE(parse_spec(spec_text(s)), s);
}

void TestMeterRule::format_data() {
    QTest::addColumn<Sample>("sample");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("dc_volts");
    QTest::addColumn<QString>("wrong"); // what --meter-test says of it; empty for DC volts

    QTest::newRow("DC volts, three decimals")
        << sample(4.987, 3, Quantity::Voltage, true, false) << "4,987 В DC" << true << "";
    // The value has more digits than the meter resolves: 12.04449 with 2 digits is shown as 12,04.
    QTest::newRow("rounded to the meter's digits")
        << sample(12.04449, 2, Quantity::Voltage, true, false) << "12,04 В DC" << true << "";
    QTest::newRow("negative") << sample(-0.0125, 4, Quantity::Voltage, true, false)
                              << "-0,0125 В DC" << true << "";
    // -0.0001 with 3 digits rounds to zero, and the minus sign must go with the lost digits.
    QTest::newRow("a rounded zero has no sign")
        << sample(-0.0001, 3, Quantity::Voltage, true, false) << "0,000 В DC" << true << "";
    // Negative digits round to the left of the decimal point: with -1, 1234 becomes 1230, without
    // decimals.
    QTest::newRow("tens only") << sample(1234.0, -1, Quantity::Voltage, true, false) << "1230 В DC"
                               << true << "";
    // A voltage with neither flag set still counts as DC volts, though its text does not say DC.
    QTest::newRow("volts without DC or AC")
        << sample(5.0, 1, Quantity::Voltage, false, false) << "5,0 В" << true << "";
    QTest::newRow("AC volts") << sample(230.1, 1, Quantity::Voltage, false, true) << "230,1 В AC"
                              << false << "the meter measures AC volts: set it to DC V";
    QTest::newRow("ohms") << sample(0.3, 1, Quantity::Resistance, false, false) << "0,3 Ом" << false
                          << "the meter measures ohms: set it to DC V";
    QTest::newRow("DC amperes") << sample(0.125, 3, Quantity::Current, true, false) << "0,125 А DC"
                                << false << "the meter measures DC amperes: set it to DC V";
    QTest::newRow("AC amperes") << sample(0.5, 3, Quantity::Current, false, true) << "0,500 А AC"
                                << false << "the meter measures AC amperes: set it to DC V";
    // A diode test looks like DC volts in both quantity and text; the diode flag alone makes
    // is_dc_volts() refuse it.
    Sample diode = sample(0.612, 3, Quantity::Voltage, true, false);
    diode.diode = true;
    QTest::newRow("diode test") << diode << "0,612 В DC" << false
                                << "the meter measures diodes: set it to DC V";
    // For Quantity::Other the sample brings its own words: other_unit goes into the shown text,
    // other_name into the message about the mode.
    Sample hz = sample(50.01, 2, Quantity::Other, false, false);
    hz.other_unit = "Гц";
    hz.other_name = "hertz";
    QTest::newRow("hertz") << hz << "50,01 Гц" << false
                           << "the meter measures hertz: set it to DC V";
}

void TestMeterRule::format() {
    QFETCH(Sample, sample);
    QFETCH(QString, text);
    QFETCH(bool, dc_volts);
    QFETCH(QString, wrong);
    QCOMPARE(QString::fromStdString(format_sample(sample)), text);
    QCOMPARE(is_dc_volts(sample), dc_volts);
    // The second argument is what the meter should be set to and ends the message. It is asked
    // only for samples that are not DC volts.
    if (!dc_volts)
        QCOMPARE(QString::fromStdString(wrong_mode(sample, "DC V")), wrong);
}

void TestMeterRule::steady_data() {
    QTest::addColumn<QString>("samples"); // "t:v ..." in milliseconds and volts
    QTest::addColumn<QList<double>>("taken");

    // The first six samples span 0 to 500 ms and give the one reading; the three after it add
    // none. The result is 4.99, a value that was fed in, and not the mean of those six, 4.985.
    QTest::newRow("steady for half a second: taken once")
        << every(0, 100, {4.98, 4.99, 4.98, 4.99, 4.98, 4.99, 4.99, 4.98, 4.99})
        << QList<double>{4.99};
    QTest::newRow("within 1 %: taken")
        << every(0, 100, {12.0, 12.1, 12.05, 12.0, 12.1, 12.05}) << QList<double>{12.05};
    // The lowest and highest samples, 11.95 and 12.1, are 0.15 apart, while 1 % of 12 is 0.12.
    QTest::newRow("1 % apart at each end of a slow drift: not yet")
        << every(0, 100, {12.0, 12.1, 11.95, 12.05, 12.0, 12.1}) << QList<double>{};
    // The samples are 0.05 apart; 1 % of 3 is 0.03, so neither limit lets them through.
    QTest::newRow("a flicker wider than 1 % and 0,02 V: nothing")
        << every(0, 100, {3.0, 3.05, 3.0, 3.05, 3.0, 3.05, 3.0, 3.05}) << QList<double>{};
    // The spread is 0.015: more than 1 % of 0.62, which is about 0.006, but inside the fixed 0,02
    // V that serves small values.
    QTest::newRow("within 0,02 V of a small value: taken")
        << every(0, 100, {0.61, 0.625, 0.61, 0.62, 0.615, 0.62}) << QList<double>{0.62};
    QTest::newRow("three samples inside 0,4 s are not enough")
        << every(0, 200, {5.0, 5.0, 5.0}) << QList<double>{};
    // Time alone is not enough: the span is twice what is needed, but a third sample is missing.
    QTest::newRow("two samples over a second are not enough")
        << QStringLiteral("0:5 1000:5") << QList<double>{};
    // Both limits are met exactly, at three samples and 500 ms, and that must count.
    QTest::newRow("three samples over 0,5 s are enough")
        << QStringLiteral("0:5 250:5 500:5") << QList<double>{5.0};
    QTest::newRow("a changing value is never taken")
        << every(0, 100, {1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5, 5.0}) << QList<double>{};
    // At 800 ms the last half second still holds 4.9 and 4.96, 0.06 apart and over 1 %. At 900 ms
    // the 4.9 has dropped out and the rest agree.
    QTest::newRow("settling after a slide: the settled value")
        << every(0, 100, {1.0, 3.0, 4.5, 4.9, 4.95, 4.95, 4.96, 4.95, 4.95, 4.95})
        << QList<double>{4.95};
    QTest::newRow("held on the same point: taken once")
        << every(0, 100, QList<double>(40, 5.0)) << QList<double>{5.0};
    // 5.08 is held for 600 ms and so is steady again, but it lies only 0.08 from the value taken,
    // which is not a move.
    QTest::newRow("moved by 0,1 V or less: not again")
        << every(0, 100, {5.0, 5.0, 5.0, 5.0, 5.0, 5.0, 5.08, 5.08, 5.08, 5.08, 5.08, 5.08, 5.08})
        << QList<double>{5.0};
    QTest::newRow("moved to another point and settled: taken again")
        << every(0, 100, {5.0, 5.0, 5.0, 5.0, 5.0, 5.0, 3.3, 3.3, 3.3, 3.3, 3.3, 3.3, 3.3})
        << QList<double>{5.0, 3.3};
    // Above 10 V, 1 % is wider than the 0,1 V that counts as a move: the old value's samples
    // would still agree with the new one, but the half second counts from the move.
    QTest::newRow("moved by 0,11 V at 12 V: not before half a second on the new value")
        << every(0, 100, {12.0, 12.0, 12.0, 12.0, 12.0, 12.0, 12.11, 12.11, 12.11, 12.11, 12.11})
        << QList<double>{12.0};
    // One sample more than the row above: 12.11 now runs from 600 to 1100 ms, a full half second,
    // where it stopped at 400 ms before.
    QTest::newRow("moved by 0,11 V at 12 V: taken half a second after the move")
        << every(0, 100,
                 {12.0, 12.0, 12.0, 12.0, 12.0, 12.0, 12.11, 12.11, 12.11, 12.11, 12.11, 12.11})
        << QList<double>{12.0, 12.11};
    // A single sample at 2.0 is enough to count as leaving the point. The half second then starts
    // anew at 700 ms and is full at 1200 ms.
    QTest::newRow("left and back to the same value: taken again")
        << every(0, 100, {5.0, 5.0, 5.0, 5.0, 5.0, 5.0, 2.0, 5.0, 5.0, 5.0, 5.0, 5.0, 5.0})
        << QList<double>{5.0, 5.0};
    // The zeros hold for 700 ms without giving a reading, yet they count as a move, so 4.2 is
    // taken after its own half second.
    QTest::newRow("probes in the air: a steady 0 V is not taken by itself")
        << every(0, 100, {5.0, 5.0, 5.0, 5.0, 5.0, 5.0, 0.0, 0.001, 0.0, 0.0,
                          0.0, 0.0, 0.0, 0.0, 4.2, 4.2, 4.2, 4.2,   4.2, 4.2})
        << QList<double>{5.0, 4.2};
    QTest::newRow("negative volts are taken as any other")
        << every(0, 100, {-12.0, -12.0, -12.0, -12.0, -12.0, -12.0}) << QList<double>{-12.0};
}

void TestMeterRule::steady() {
    QFETCH(QString, samples);
    QFETCH(QList<double>, taken);
    SteadyReading rule;
    // An arbitrary start: the rows give their times relative to it, and no real clock is read.
    const Clock::time_point t0{};
    QList<double> got;
    // feed() returns a value only at the sample where the rule takes one, so got lists the
    // readings in order and shows any that is taken twice.
    for (const QPointF& p : series(samples))
        if (const std::optional<double> v =
                rule.feed(p.y(), t0 + std::chrono::milliseconds(qRound(p.x()))))
            got << *v;
    QCOMPARE(got, taken);
}

// Where the next row expects what the last one read (twelve 0 В rows, or the same 5 V
// twice), the window's Space takes the steady value; a value still moving is not taken.
void TestMeterRule::space_takes_what_the_rule_would_not() {
    SteadyReading rule;
    const Clock::time_point t0{};
    const auto at = [&](int ms) { return t0 + std::chrono::milliseconds(ms); };
    // Six samples from 0 to 500 ms make 0.002 V steady, yet feed() must not hand out a value so
    // near zero.
    for (int i = 0; i < 6; ++i)
        QVERIFY(!rule.feed(0.002, at(i * 100)));
    // steady() only reports the value; take_steady() also marks it as taken, after which the rule
    // waits for a move.
    QCOMPARE(rule.steady(), std::optional<double>(0.002));
    QCOMPARE(rule.take_steady(), std::optional<double>(0.002));
    QVERIFY(rule.waiting_for_move());
    // The same again for the next row: nothing by itself, Space takes it.
    for (int i = 6; i < 12; ++i)
        QVERIFY(!rule.feed(0.002, at(i * 100)));
    // Waiting for a move holds back feed() alone: the same steady value can be taken by hand
    // again.
    QCOMPARE(rule.take_steady(), std::optional<double>(0.002));
    // Moving: Space has nothing to take.
    QVERIFY(!rule.feed(2.0, at(1300)));
    QVERIFY(!rule.feed(3.0, at(1400)));
    // The last samples, 2.0 and 3.0, disagree, so there is no steady value. They are also far from
    // 0.002, which ends the wait for a move.
    QVERIFY(!rule.steady());
    QVERIFY(!rule.take_steady());
    QVERIFY(!rule.waiting_for_move());
    // A reset also forgets the last reading, so the next one is not measured against it.
    rule.reset();
    QVERIFY(!rule.last_taken());
}

void TestMeterRule::ohms_take_a_short() {
    // In ohms a value near zero is a real result, a good connection, so this rule must take it by
    // itself, without Space.
    SteadyReading rule(SteadyRule::ohms());
    const Clock::time_point t0{};
    std::optional<double> taken;
    // The loop stops at the first reading; going on would overwrite it with the empty result of
    // the next feed().
    for (int i = 0; i < 6 && !taken; ++i)
        taken = rule.feed(0.3, t0 + std::chrono::milliseconds(i * 100));
    QCOMPARE(taken, std::optional<double>(0.3));
}

QTEST_GUILESS_MAIN(TestMeterRule)
#include "test_meter_rule.moc"
