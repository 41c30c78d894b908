/*
 * Runs tables of hand-worked cases through the diagnosis functions and compares verdicts, point
 * lists, messages and suspects. Whole-session cases start as a short text of readings, which
 * becomes a SessionRecord, goes through diagnose(), and is then looked up by step and point id.
 * The narrower cases call step_points, find_point, judge, refuse and signal_path directly. Qt Test
 * pairs each slot ending in _data with the slot of the same name and runs that slot once per row.
 * Records are built inside each test, so no test depends on another having run.
 */
#include "board/nets.h"
#include "diagnosis/diagnosis.h"

#include <QtTest>

using namespace qor;
using namespace qor::diagnosis;

namespace {

// "3 LPT:4 0.02; 15 M:X+ bad" -> readings.
SessionRecord session_of(const QString& readings, const QString& context) {
    SessionRecord s;
    // Empty parts are skipped, so a text ending in ";" such as kZInputsRight can be joined to
    // further readings without producing a blank item.
    for (const QString& item : readings.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // simplified() trims the ends and collapses inner spaces, so " 1 LPT:2 4.9" still splits
        // into step, point and value. An item must have all three fields, since f[2] is read
        // unconditionally.
        const QStringList f = item.simplified().split(QLatin1Char(' '));
        Value v = f[2] == QLatin1String("ok")    ? Value::ok()
                  : f[2] == QLatin1String("bad") ? Value::bad()
                                                 : Value::of(f[2].toDouble());
        // set() replaces a reading with the same step and point, so the later one wins when joined
        // texts repeat a pair.
        s.set({f[0].toInt(), f[1].toStdString(), v, {}});
    }
    // The context is searched for words, so several may be combined in one string, and an empty
    // one leaves the record's defaults.
    if (context.contains(QLatin1String("sim")))
        s.simulated = true;
    if (context.contains(QLatin1String("noport"))) {
        s.port = "0x3BC";
        s.port_found = false;
    }
    // Just this one supply is recognised; another number in the context would leave the default
    // supply in place.
    if (context.contains(QLatin1String("11.6")))
        s.supply_volts = 11.6;
    return s;
}

// The order is kept, so comparing the result checks how suspects are ranked as well as which ones
// are named.
QStringList parts(const std::vector<Suspect>& suspects) {
    QStringList out;
    for (const Suspect& s : suspects)
        out << QString::fromStdString(s.part);
    return out;
}

QStringList ids(int step) {
    QStringList out;
    for (const Point& p : step_points(step))
        out << QString::fromStdString(p.id());
    return out;
}

// Steps 1 and 7 right for the Z latch's bit 0 and enable; step 10 right for X and Y.
const char* const kZInputsRight = "1 LPT:2 4.9; 1 TM5.3:1 4.8; 7 LPT:8 4.9; 7 TM5.3:3 4.7; "
                                  "7 TM5.3:12 4.7; 10 TM5.1:14 4.1; 10 VT1:EC 0.2;";
// Steps 10 to 14 right on the X axis.
const char* const kXRight = "10 TM5.1:14 4.1; 10 VT1:EC 0.2; 11 TM5.1:13 4.1; 11 VT2:EC 0.3; "
                            "12 TM5.1:9 4.0; 12 VT3:EC 0.2; 13 TM5.1:8 4.2; 13 VT4:EC 0.2; "
                            "14 TM5.1:14 0.1; 14 TM5.1:13 0.1; 14 TM5.1:9 0.1; 14 TM5.1:8 0.1; "
                            "14 VT1:EC 11.8; 14 VT2:EC 11.8; 14 VT3:EC 11.9; 14 VT4:EC 11.8;";

} // namespace

// The tests are private slots because Qt Test finds them through the meta-object. Those without a
// _data partner run once. There are no fields, so a slot can be run alone.
class TestDiagnosis : public QObject {
    Q_OBJECT
private slots:
    void points_data();
    void points();
    void names();
    void path();
    void bands_data();
    void bands();
    void refusals_data();
    void refusals();
    void culprits_data();
    void culprits();
    void summary();
    void session_edits();
};

void TestDiagnosis::points_data() {
    // Column names and types must match the QFETCH lines in the test that reads them, and each row
    // streams its values in column order.
    QTest::addColumn<int>("step");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("supplies and ground") << 0 << QStringList{"+5V", "+12V", "GND"};
    QTest::newRow("bit 0") << 1 << QStringList{"LPT:2", "TM5.1:1", "TM5.2:1", "TM5.3:1"};
    // Steps 1 to 4 each raise one data bit: bit 3 is on LPT:5 and reaches the same pin of all
    // three latches, here pin 6.
    QTest::newRow("bit 3") << 4 << QStringList{"LPT:5", "TM5.1:6", "TM5.2:6", "TM5.3:6"};
    // An enable line goes to two pins, 3 and 12, of a single latch, unlike a data line, which fans
    // out to all three.
    QTest::newRow("enable X") << 5 << QStringList{"LPT:6", "TM5.1:3", "TM5.1:12"};
    QTest::newRow("enable Z") << 7 << QStringList{"LPT:8", "TM5.3:3", "TM5.3:12"};
    QTest::newRow("spindle on") << 8 << QStringList{"LPT:9", "KT972:B", "KT972:EC"};
    // LPT:9 is not among the points here, so at this step a wrong base cannot be narrowed down by
    // a reading at the port pin.
    QTest::newRow("spindle off") << 9 << QStringList{"KT972:B", "KT972:EC"};
    // The pattern's third bit reaches output pin 9 of each latch, and with four transistors per
    // axis that drives VT3, VT7 and VT11.
    QTest::newRow("0100") << 12 << QStringList{"TM5.1:9", "TM5.2:9", "TM5.3:9",
                                               "VT3:EC",  "VT7:EC",  "VT11:EC"};
    QTest::newRow("motors") << 15 << QStringList{"M:X+", "M:X-", "M:Y+", "M:Y-", "M:Z+", "M:Z-"};
    // A step beyond the last gives an empty list, not an error.
    QTest::newRow("past the end") << 16 << QStringList{};
}

void TestDiagnosis::points() {
    QFETCH(int, step);
    QFETCH(QStringList, expected);
    QCOMPARE(ids(step), expected);
}

void TestDiagnosis::names() {
    const QStringList fourteen = ids(14);
    // Three latches with four outputs each, plus twelve transistors, make 24. The latch outputs
    // come first, which the first and last ids below confirm.
    QCOMPARE(fourteen.size(), 24);
    QCOMPARE(fourteen.first(), QStringLiteral("TM5.1:14"));
    QCOMPARE(fourteen.last(), QStringLiteral("VT12:EC"));
    // find_point can return null and is dereferenced directly here, so these checks must use pairs
    // of step and point that it knows.
    QCOMPARE(QString::fromStdString(find_point(1, "LPT:2")->name),
             QStringLiteral("LPT, контакт 2 (bit 0)"));
    QCOMPARE(QString::fromStdString(find_point(6, "TM5.2:12")->name),
             QStringLiteral("ТМ5 №2 (ось У), ножка 12 (запись, bit 5)"));
    QCOMPARE(QString::fromStdString(find_point(13, "TM5.3:8")->name),
             QStringLiteral("ТМ5 №3 (ось Z), ножка 8 (выход bit 3)"));
    QCOMPARE(QString::fromStdString(find_point(11, "VT6:EC")->name),
             QStringLiteral("VT6 (ось У): земля — «черный» (эмиттер — коллектор)"));
    QCOMPARE(QString::fromStdString(find_point(15, "M:Y-")->name),
             QStringLiteral("мотор Y вращается назад (<< Y)"));
    // The switch reads opposite to its base: a High base at step 8 opens KT972, and a Low base at
    // step 9 leaves it closed, with the supply across it.
    QCOMPARE(find_point(9, "KT972:EC")->band, Band::Closed);
    QCOMPARE(find_point(8, "KT972:B")->band, Band::High);
    QCOMPARE(find_point(9, "KT972:B")->band, Band::Low);
    // The closed limit scales with the supply, 0.8 × 11.6 = 9.28, and the text uses a decimal
    // comma.
    QCOMPARE(QString::fromStdString(expected_text(*find_point(9, "KT972:EC"), 11.6)),
             QStringLiteral("≥ 9,28 В (0,8 × 11,6 В)"));
    // A point the step does not ask for but decides is judged by what a good board shows there.
    QVERIFY(find_point(3, "LPT:2"));
    // Step 3 raises bit 2 alone, so LPT:4 is High while LPT:2 must be Low, although the step does
    // not list LPT:2.
    QCOMPARE(find_point(3, "LPT:2")->band, Band::Low);
    QCOMPARE(find_point(3, "LPT:4")->band, Band::High);
    // With 0100 in the latch, the Y axis has its third transistor, VT7, open and its fourth, VT8,
    // closed; the second output, pin 13, stays low.
    QCOMPARE(find_point(12, "VT7:EC")->band, Band::Open);
    QCOMPARE(find_point(12, "VT8:EC")->band, Band::Closed);
    QCOMPARE(find_point(12, "TM5.2:13")->band, Band::OutputLow);
    QCOMPARE(find_point(8, "KT972:EC")->band, Band::Open);
    QCOMPARE(find_point(2, "KT972:EC")->band, Band::Closed);
    // Null means the step does not determine the point: step 3 does not decide the latch outputs,
    // and during the jog at step 15 the port lines keep changing.
    QVERIFY(find_point(3, "TM5.1:14") == nullptr);
    QVERIFY(find_point(15, "LPT:2") == nullptr);
}

void TestDiagnosis::path() {
    QStringList path;
    for (const board::Node* n : board::signal_path("VT5:EC"))
        path << QString::fromStdString(n->id);
    // The path runs from the symptom back to the port. It branches at the latch, because output 14
    // needs both its data input, fed by LPT:2, and its write pin, fed by LPT:7.
    QCOMPARE(path, (QStringList{"VT5:EC", "TM5.2:14", "TM5.2:1", "TM5.2:12", "LPT:2", "LPT:7"}));
    path.clear();
    for (const board::Node* n : board::signal_path("KT972:EC"))
        path << QString::fromStdString(n->id);
    QCOMPARE(path, (QStringList{"KT972:EC", "KT972:B", "LPT:9"}));
    QVERIFY(board::signal_path("LPT:18").empty());
}

void TestDiagnosis::bands_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("point");
    // Values are text so that "ok", "bad" and volts can share one column; bands() converts them.
    QTest::addColumn<QString>("value");
    QTest::addColumn<double>("supply");
    QTest::addColumn<Verdict>("verdict");
    auto row = [](const char* name, int step, const char* point, const char* value, double supply,
                  Verdict v) {
        QTest::newRow(name) << step << QString::fromLatin1(point) << QString::fromLatin1(value)
                            << supply << v;
    };
    row("1: 5 V", 1, "LPT:2", "4.9", 12, Verdict::Expected);
    row("1: 3.3 V port", 1, "LPT:2", "3.15", 12, Verdict::Expected);
    // For a High point the limit 2.4 belongs to the good side, and 2.39 already falls into the
    // undefined zone.
    row("1: edge 2.4", 1, "TM5.1:1", "2.4", 12, Verdict::Expected);
    row("1: just under", 1, "TM5.1:1", "2.39", 12, Verdict::Undefined);
    // The undefined zone of a High point still includes 0.8; from 0.79 down the reading is a clear
    // 0 and therefore Wrong.
    row("1: edge 0.8", 1, "TM5.1:1", "0.8", 12, Verdict::Undefined);
    row("1: a 0", 1, "TM5.1:1", "0.79", 12, Verdict::Wrong);
    // Too much is Wrong as well as too little: 12 V is above what a logic line may show, and a
    // negative reading is below it.
    row("1: 12 V on a TTL line", 1, "LPT:2", "12", 12, Verdict::Wrong);
    row("1: probes reversed", 1, "LPT:2", "-4.9", 12, Verdict::Wrong);
    // For a Low point 0.8 is on the good side, while the same value on a High point is Undefined.
    // Each band therefore needs its own edge rows.
    row("9: base 0", 9, "KT972:B", "0.8", 12, Verdict::Expected);
    row("9: base grey", 9, "KT972:B", "0.81", 12, Verdict::Undefined);
    row("9: base 1", 9, "KT972:B", "2.4", 12, Verdict::Wrong);
    row("10: output 1", 10, "TM5.2:14", "3.6", 12, Verdict::Expected);
    // A latch output has a top limit too: 5.5 is still accepted and 5.6 is Wrong.
    row("10: output top", 10, "TM5.2:14", "5.5", 12, Verdict::Expected);
    row("10: output over", 10, "TM5.2:14", "5.6", 12, Verdict::Wrong);
    row("10: output weak", 10, "TM5.2:14", "1.2", 12, Verdict::Undefined);
    row("10: output 0", 10, "TM5.2:14", "0.4", 12, Verdict::Wrong);
    // A low latch output must be strictly under 0.5, tighter than the 0.8 allowed at the spindle
    // base.
    row("14: output 0", 14, "TM5.2:14", "0.49", 12, Verdict::Expected);
    row("14: output grey", 14, "TM5.2:14", "0.5", 12, Verdict::Undefined);
    // An open transistor must read strictly under 1.0 V, so 0.99 passes and 1.0 is Undefined.
    row("10: open", 10, "VT1:EC", "0.99", 12, Verdict::Expected);
    row("10: half open", 10, "VT1:EC", "1.0", 12, Verdict::Undefined);
    row("10: closed", 10, "VT1:EC", "9.6", 12, Verdict::Wrong);
    // At 12 V the closed limit is 0.8 × 12 = 9.6, and the limit itself counts. The same 9.6 is
    // Wrong where the transistor should be open.
    row("14: closed", 14, "VT1:EC", "9.6", 12, Verdict::Expected);
    row("14: under 0.8 supply", 14, "VT1:EC", "9.5", 12, Verdict::Undefined);
    // 9.3 clears 0.8 × 11.6 = 9.28 but would miss the 9.6 required at 12 V, so this row fails if
    // the supply is ignored.
    row("14: 11.6 V supply", 14, "VT1:EC", "9.3", 11.6, Verdict::Expected);
    row("14: shorted", 14, "VT1:EC", "0.9", 12, Verdict::Wrong);
    // A plain "ok" or "bad" settles the verdict on a volts point without any band being applied.
    row("ok on a volts point", 14, "VT1:EC", "ok", 12, Verdict::Expected);
    row("bad on a volts point", 3, "LPT:4", "bad", 12, Verdict::Wrong);
    row("motor turns", 15, "M:Z+", "ok", 12, Verdict::Expected);
    row("motor does not", 15, "M:Z+", "bad", 12, Verdict::Wrong);
}

void TestDiagnosis::bands() {
    QFETCH(int, step);
    QFETCH(QString, point);
    QFETCH(QString, value);
    QFETCH(double, supply);
    QFETCH(Verdict, verdict);
    const Value v = value == QLatin1String("ok")    ? Value::ok()
                    : value == QLatin1String("bad") ? Value::bad()
                                                    : Value::of(value.toDouble());
    // The point is dereferenced without a check, so each row must name one that its step has or
    // decides.
    QCOMPARE(judge(*find_point(step, point.toStdString()), v, supply), verdict);
}

void TestDiagnosis::refusals_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("point");
    QTest::addColumn<double>("volts"); // NaN: "bad"
    // An empty message means the reading is accepted.
    QTest::addColumn<QString>("message");
    QTest::newRow("fine") << 3 << "LPT:4" << 4.9 << "";
    // The limit itself is allowed: -100 passes, while 100.5 further down is refused.
    QTest::newRow("fine negative") << 3 << "LPT:4" << -100.0 << "";
    QTest::newRow("no such step") << 16 << "LPT:4" << 4.9
                                  << "there is no step 16 (steps are 0 to 15)";
    // Accepted although step 3 does not list this pin, because the byte it writes still fixes the
    // pin's level.
    QTest::newRow("a line the step decides") << 3 << "LPT:2" << 0.1 << "";
    QTest::newRow("a latch output the step does not decide")
        << 3 << "TM5.1:14" << 0.1
        << "TM5.1:14 at step 3 holds what an earlier step wrote: measure it at steps 10 to 14";
    QTest::newRow("a line while the jog runs")
        << 15 << "LPT:2" << 0.1 << "step 15 writes no byte: the jog decides what LPT:2 reads";
    // "bad" is a proper answer for a motor, so the refusal here can come from nothing but the
    // step.
    QTest::newRow("a motor before the jog")
        << 3 << "M:X+" << qQNaN() << "M:X+ is checked with the jog buttons, at step 15";
    QTest::newRow("the supply after step 0") << 4 << "+5V" << 5.0 << "+5V is measured at step 0";
    // A yes/no answer is allowed on a volts point; the reverse, volts on a motor, is refused
    // below.
    QTest::newRow("not a number") << 0 << "+5V" << qQNaN() << "";
    // Ids are matched exactly, without trimming, and the quotes in the message make the trailing
    // space visible.
    QTest::newRow("unknown point") << 3 << "LPT:4 " << 4.9 << "step 3 has no point \"LPT:4 \"";
    QTest::newRow("too large") << 14 << "VT1:EC" << 100.5
                               << "a reading of 100,50 V is outside ±100 V";
    QTest::newRow("volts for a motor")
        << 15 << "M:X+" << 1.0 << "M:X+ is a yes/no check: \"ok\" or \"bad\", not volts";
    QTest::newRow("bad for a motor") << 15 << "M:X+" << qQNaN() << "";
}

void TestDiagnosis::refusals() {
    QFETCH(int, step);
    QFETCH(QString, point);
    QFETCH(double, volts);
    QFETCH(QString, message);
    // NaN is just the table's mark for "bad" and is turned into that value here, so it never
    // reaches refuse() as volts.
    const auto why =
        refuse(step, point.toStdString(), qIsNaN(volts) ? Value::bad() : Value::of(volts));
    QCOMPARE(QString::fromStdString(why.value_or("")), message);
}

// Sessions worked out by hand: the verdict on one reading and its suspects along the signal's
// path, in order.
void TestDiagnosis::culprits_data() {
    QTest::addColumn<QString>("readings");
    QTest::addColumn<QString>("context");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("point");
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<QStringList>("suspects");

    // Line D0 is right at the pin and all three latches, while D2 is wrong at the same four
    // places, which puts the fault ahead of the point where the line splits.
    const QString cable = "1 LPT:2 4.9; 1 TM5.1:1 4.8; 1 TM5.2:1 4.8; 1 TM5.3:1 4.8;"
                          "3 LPT:4 0.02; 3 TM5.1:5 0; 3 TM5.2:5 0.01; 3 TM5.3:5 0";
    QTest::newRow("broken cable wire: the pin") << cable << "" << 3 << "LPT:4" << Verdict::Wrong
                                                << QStringList{"port", "cable:D2", "LPT:4"};
    // The latch pin is wrong because LPT:4 before it is wrong, so it inherits that pin's suspects
    // and its own track is not named.
    QTest::newRow("broken cable wire: a latch behind it")
        << cable << "" << 3 << "TM5.2:5" << Verdict::Wrong
        << QStringList{"port", "cable:D2", "LPT:4"};
    QTest::newRow("broken cable wire: the right pin before it")
        << cable << "" << 1 << "TM5.2:1" << Verdict::Expected << QStringList{};
    QTest::newRow("no such port") << "1 LPT:2 0; 2 LPT:3 4.9"
                                  << "noport" << 1 << "LPT:2" << Verdict::Wrong
                                  << QStringList{"address", "port", "cable:D0", "LPT:2"};
    // An Undefined reading gets suspects just as a Wrong one does.
    QTest::newRow("weak line") << "2 LPT:3 1.6"
                               << "" << 2 << "LPT:3" << Verdict::Undefined
                               << QStringList{"port", "cable:D1", "LPT:3"};

    // The port pin and the other two latches read right, so what remains is the stretch leading to
    // this latch.
    QTest::newRow("track to one latch")
        << "2 LPT:3 4.9; 2 TM5.1:2 4.8; 2 TM5.2:2 0.1; 2 TM5.3:2 4.8"
        << "" << 2 << "TM5.2:2" << Verdict::Wrong << QStringList{"track:TM5.2:2"};
    // With LPT:3 right but all three latches wrong, the shared start of the line is ranked before
    // the single track.
    QTest::newRow("common track to all three")
        << "2 LPT:3 4.9; 2 TM5.1:2 0.1; 2 TM5.2:2 0.1; 2 TM5.3:2 0"
        << "" << 2 << "TM5.3:2" << Verdict::Wrong << QStringList{"LPT:3", "track:TM5.3:2"};
    QTest::newRow("track to one enable pin")
        << "6 LPT:7 4.9; 6 TM5.2:3 4.9; 6 TM5.2:12 0.3"
        << "" << 6 << "TM5.2:12" << Verdict::Wrong << QStringList{"track:TM5.2:12"};

    // Bit 0 and the Z enable are known to arrive, so a wrong output leaves the latch, its supply
    // or the output's own track.
    const QString dead = QString::fromLatin1(kZInputsRight) + "10 TM5.3:14 0.1; 10 VT9:EC 11.8";
    QTest::newRow("dead latch: its output") << dead << "" << 10 << "TM5.3:14" << Verdict::Wrong
                                            << QStringList{"TM5.3", "+5V", "track:TM5.3:14"};
    QTest::newRow("dead latch: the transistor behind it")
        << dead << "" << 10 << "VT9:EC" << Verdict::Wrong
        << QStringList{"TM5.3", "+5V", "track:TM5.3:14"};
    QTest::newRow("dead latch: another latch fine")
        << dead << "" << 10 << "VT1:EC" << Verdict::Expected << QStringList{};
    // Three latches failing alike point to something they share, so the supply and the data wire
    // move ahead of the single latch.
    QTest::newRow("same output wrong on all three latches")
        << "10 TM5.1:14 0.1; 10 TM5.2:14 0.2; 10 TM5.3:14 0.1"
        << "" << 10 << "TM5.2:14" << Verdict::Wrong
        << QStringList{"+5V", "cable:D0", "TM5.2", "track:TM5.2:14"};
    // The output is wrong because its input was already wrong at step 1, so the blame lands on the
    // track to that input.
    QTest::newRow("latch input wrong: the output follows it")
        << "1 LPT:2 4.9; 1 TM5.1:1 0.2; 10 TM5.1:14 0.1"
        << "" << 10 << "TM5.1:14" << Verdict::Wrong << QStringList{"track:TM5.1:1"};

    // The latch output is right at 4.2 V, which clears everything before the base resistor.
    QTest::newRow("transistor does not open")
        << "11 TM5.2:13 4.2; 11 VT6:EC 11.9"
        << "" << 11 << "VT6:EC" << Verdict::Wrong << QStringList{"R:VT6", "VT6"};
    // With the latch output unmeasured, the latch stays on the list after the transistor. The next
    // two rows add that reading: 0.1 V removes the latch, 4.1 V shifts the blame to it.
    QTest::newRow("shorted transistor, latch output not measured")
        << "14 VT7:EC 0.2"
        << "" << 14 << "VT7:EC" << Verdict::Wrong << QStringList{"VT7", "TM5.2", "+12V"};
    QTest::newRow("shorted transistor, latch output measured 0")
        << "14 TM5.2:9 0.1; 14 VT7:EC 0.2"
        << "" << 14 << "VT7:EC" << Verdict::Wrong << QStringList{"VT7", "+12V"};
    QTest::newRow("latch output stuck at 1")
        << "14 TM5.2:9 4.1; 14 VT7:EC 0.2"
        << "" << 14 << "VT7:EC" << Verdict::Wrong << QStringList{"TM5.2", "+5V", "track:TM5.2:9"};

    QTest::newRow("spindle: base resistor")
        << "8 LPT:9 4.9; 8 KT972:B 0.3; 8 KT972:EC 11.5"
        << "" << 8 << "KT972:B" << Verdict::Wrong << QStringList{"R:KT972"};
    QTest::newRow("spindle: switch behind a dead base")
        << "8 LPT:9 4.9; 8 KT972:B 0.3; 8 KT972:EC 11.5"
        << "" << 8 << "KT972:EC" << Verdict::Wrong << QStringList{"R:KT972"};
    // The base is right at 4.5 V yet the switch stays closed, so the transistor comes first and
    // its resistor second.
    QTest::newRow("spindle: KT972 pin order")
        << "8 LPT:9 4.9; 8 KT972:B 4.5; 8 KT972:EC 11.5"
        << "" << 8 << "KT972:EC" << Verdict::Wrong << QStringList{"KT972", "R:KT972"};
    QTest::newRow("spindle: shorted KT972")
        << "8 LPT:9 4.9; 8 KT972:B 4.5; 8 KT972:EC 0.4; 9 KT972:B 0.0; 9 KT972:EC 0.1"
        << "" << 9 << "KT972:EC" << Verdict::Wrong << QStringList{"KT972", "+12V"};
    QTest::newRow("spindle: pin 9 itself")
        << "8 LPT:9 0.1; 8 KT972:B 0.1; 8 KT972:EC 12"
        << "" << 8 << "KT972:EC" << Verdict::Wrong << QStringList{"port", "cable:D7", "LPT:9"};

    // The X drivers all measured right at steps 10 to 14, so the suspects are left to the jog
    // timing, the phase order and the motor.
    QTest::newRow("humming motor")
        << QString::fromLatin1(kXRight) + "15 M:X+ bad; 15 M:X- bad"
        << "" << 15 << "M:X-" << Verdict::Wrong << QStringList{"jog-tick", "phases:X", "motor:X"};
    QTest::newRow("both enable pins of one latch")
        << "6 LPT:7 4.9; 6 TM5.2:3 0.1; 6 TM5.2:12 0.2"
        << "" << 6 << "TM5.2:3" << Verdict::Wrong << QStringList{"LPT:7", "track:TM5.2:3"};
    // Nothing was read at the port pin, so both the port and the base resistor stay possible.
    QTest::newRow("spindle base stuck at 1")
        << "9 KT972:B 4.9"
        << "" << 9 << "KT972:B" << Verdict::Wrong << QStringList{"port", "R:KT972"};
    QTest::newRow("low logic supply") << "0 +5V 4.3"
                                      << "" << 0 << "+5V" << Verdict::Wrong << QStringList{"+5V"};
    QTest::newRow("low driver supply")
        << "0 +12V 9"
        << "" << 0 << "+12V" << Verdict::Wrong << QStringList{"+12V"};
    QTest::newRow("no ground between PC and board")
        << "0 GND bad"
        << "" << 0 << "GND" << Verdict::Wrong << QStringList{"GND"};
    // VT3 already failed at step 12 with its latch output right, so the motor takes over that
    // transistor's suspects and is not blamed itself.
    QTest::newRow("motor behind a transistor that did not open")
        << "12 TM5.1:9 4.0; 12 VT3:EC 11.8; 15 M:X+ bad"
        << "" << 15 << "M:X+" << Verdict::Wrong << QStringList{"R:VT3", "VT3"};

    // Not one of these is Expected: the logic points read about 0, and VT1's 5 V lies between the
    // open limit of 1.0 and the closed limit of 9.6.
    const QString dark = "1 LPT:2 0; 1 TM5.1:1 0; 1 TM5.2:1 0; 1 TM5.3:1 0; 2 LPT:3 0.01; "
                         "10 TM5.1:14 0; 10 VT1:EC 5";
    QTest::newRow("simulated board: nothing right")
        << dark << "sim" << 2 << "LPT:3" << Verdict::Wrong
        << QStringList{"simulated", "+5V", "+12V", "port"};
    // When nothing is right, causes common to the whole board replace the path of the single
    // point, even for an Undefined reading.
    QTest::newRow("nothing right, board not known as simulated")
        << dark << "" << 10 << "VT1:EC" << Verdict::Undefined << QStringList{"+5V", "+12V", "port"};
    // One right reading, LPT:3 at step 2, is enough to bring back the usual suspects of the line;
    // the simulation still comes first.
    QTest::newRow("simulated board, one pin")
        << "1 LPT:2 0; 2 LPT:3 4.9"
        << "sim" << 1 << "LPT:2" << Verdict::Wrong
        << QStringList{"simulated", "port", "cable:D0", "LPT:2"};

    QTest::newRow("all correct") << QString::fromLatin1(kXRight) +
                                        "8 LPT:9 4.9; 8 KT972:B 4.7; 8 KT972:EC 0.7; 15 M:X+ ok"
                                 << "" << 14 << "VT2:EC" << Verdict::Expected << QStringList{};
    // 9.4 is above 9.28 but below 9.6, so this passes only if the session's own supply is used.
    QTest::newRow("closed at an 11.6 V supply")
        << "14 VT1:EC 9.4"
        << "11.6" << 14 << "VT1:EC" << Verdict::Expected << QStringList{};
}

void TestDiagnosis::culprits() {
    QFETCH(QString, readings);
    QFETCH(QString, context);
    QFETCH(int, step);
    QFETCH(QString, point);
    QFETCH(Verdict, verdict);
    QFETCH(QStringList, suspects);
    const Diagnosis d = diagnose(session_of(readings, context));
    const Finding* f = d.find(step, point.toStdString());
    // QVERIFY leaves the test on failure, which keeps a null finding from being dereferenced
    // below.
    QVERIFY(f);
    QCOMPARE(f->verdict, verdict);
    QCOMPARE(parts(f->along_path), suspects);
    // Each reason must have text and no leftover "{", the sign of a placeholder that was not
    // filled in.
    for (const Suspect& s : f->suspects)
        QVERIFY2(!s.reason.empty() && s.reason.find('{') == std::string::npos, s.reason.c_str());
}

void TestDiagnosis::summary() {
    const Diagnosis d = diagnose(session_of(
        "1 LPT:2 4.9; 3 LPT:4 0; 3 TM5.1:5 0; 15 M:Z- ok; 16 LPT:2 4.9; 2 TM5.1:14 4.9", ""));
    // The readings of points the step neither has nor decides are left out.
    QCOMPARE(d.total(), 4);
    QCOMPARE(d.expected, 2);
    QCOMPARE(QString::fromStdString(d.summary()), QStringLiteral("2 из 4 проверок как ожидалось"));
    // A single right reading is enough to keep this flag off.
    QVERIFY(!d.nothing_right);
    QStringList order;
    for (const Finding& f : d.findings)
        order << QString::number(f.point->step) + " " + QString::fromStdString(f.point->id());
    QCOMPARE(order, (QStringList{"1 LPT:2", "3 LPT:4", "3 TM5.1:5", "15 M:Z-"}));
    // Index 1 is the cable wire, which follows the port on this line; at() throws if the list is
    // shorter.
    const std::string reason = d.find(3, "LPT:4")->suspects.at(1).reason;
    QCOMPARE(QString::fromStdString(reason),
             QStringLiteral("провод линии D2 в кабеле (контакт 4 на обоих концах)"));
    // A session without readings still gives a proper sentence, with zero for both counts.
    QCOMPARE(QString::fromStdString(diagnose(SessionRecord{}).summary()),
             QStringLiteral("0 из 0 проверок как ожидалось"));
}

void TestDiagnosis::session_edits() {
    SessionRecord s;
    s.set({3, "LPT:4", Value::of(0.1), {}});
    s.set({3, "LPT:4", Value::of(4.9), {}});
    // The step is part of the key, so the same pin at step 4 is a second reading, while the repeat
    // at step 3 replaced the first. That leaves two.
    s.set({4, "LPT:4", Value::of(4.9), {}});
    QCOMPARE(s.readings.size(), std::size_t(2));
    QCOMPARE(s.find(3, "LPT:4")->value, Value::of(4.9));
    // clear() reports whether it removed something, so the second call for the same pair returns
    // false.
    QVERIFY(s.clear(3, "LPT:4"));
    QVERIFY(!s.clear(3, "LPT:4"));
    QVERIFY(!s.find(3, "LPT:4"));
}

// No application object is created, since these tests need neither an event loop nor a window. The
// .moc include after it is needed because the Q_OBJECT class is defined in a source file.
QTEST_APPLESS_MAIN(TestDiagnosis)
#include "test_diagnosis.moc"
