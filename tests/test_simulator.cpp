/*
 * Walks a simulated board through its steps and compares what a meter would show at named points
 * with expected volts or yes/no results, for a good board and for faults given as text.
 * Table-driven tests take their rows from the _data function of the same name, build a fresh
 * simulator from the row's fault list, enter the steps from 0 up to the row's, and then read. The
 * order matters because latches keep what earlier steps loaded. Further tests cover the fault
 * parser, the printed fault list, and the boards and live readings that must show the same faults.
 */
#include "board/bands.h"
#include "board/boards.h"
#include "board/faults.h"
#include "board/simulator.h"

#include <QtTest>

using namespace qor;
using namespace qor::board;

namespace {

// Empty parts are skipped, so "" gives no faults, a good board, and "+5V@missing,cable:D0" gives
// two. A decimal comma cannot be used in such a list: "+12V@9,5" would split into "+12V@9" and
// "5", so volts are written with a point. A name the parser refuses throws out of here.
std::vector<Fault> faults_of(const QString& list) {
    std::vector<Fault> out;
    for (const QString& f : list.split(',', Qt::SkipEmptyParts))
        out.push_back(parse_fault(f.toStdString()));
    return out;
}

} // namespace

// The board a meter sees, good and with each fault, as a technician walks steps 0..S.
class TestSimulator : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with the one named after it plus _data: the _data slot fills the table,
    // and the test slot then runs once for each row.
    void readings_data();
    void readings();
    void walk_order_matters();
    void darlington_by_its_base_data();
    void darlington_by_its_base();
    void parse_data();
    void parse();
    void every_listed_fault_reads_back();
    void boards_follow_the_fault();
    void live_readings_follow_the_fault();
};

void TestSimulator::readings_data() {
    QTest::addColumn<QString>("faults");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("point");
    // "LOW..HIGH" in volts, or "ok" / "bad" for a yes/no check.
    QTest::addColumn<QString>("expected");
    // The values must be streamed in the order and with the types of the columns above; Qt Test
    // checks the type of each value against its column.
    auto row = [](const char* name, const char* faults, int step, const char* point,
                  const char* expected) {
        QTest::newRow(name) << faults << step << point << expected;
    };
    // A good board, as the step texts describe it.
    row("good: step 1 pin 2 about 5 V", "", 1, "LPT:2", "4.5..5.5");
    row("good: step 1 latch input", "", 1, "TM5.3:1", "4.5..5.5");
    row("good: step 1 other lines low", "", 1, "LPT:3", "0..0.2");
    row("good: step 8 Darlington open, at most 1 V", "", 8, "KT972:EC", "0.5..1.0");
    row("good: step 9 spindle closed at the supply", "", 9, "KT972:EC", "11.4..12");
    row("good: step 10 output holds 1", "", 10, "TM5.2:14", "3..5");
    row("good: step 10 driver open", "", 10, "VT5:EC", "0..0.3");
    row("good: step 10 next driver closed", "", 10, "VT6:EC", "11.4..12");
    row("good: step 11 the first bit cleared", "", 11, "TM5.1:14", "0..0.5");
    row("good: step 14 closed with motors unplugged", "", 14, "VT12:EC", "11.4..12");
    row("good: step 0 +5V", "", 0, "+5V", "4.75..5.25");
    row("good: step 0 +12V", "", 0, "+12V", "11.4..12.6");
    row("good: step 0 ground", "", 0, "GND", "ok");
    row("good: motors turn", "", 15, "M:Z-", "ok");
    // An open TTL input floats near 1,5 V, and the latch takes it as 1.
    row("open track floats while its line is 0", "track:TM5.2:5@open", 1, "TM5.2:5", "1.4..1.6");
    // At step 13 the line is 0, but the cut input floats and is stored as 1. Two rows on, TM5.1:9
    // still reads 0 at the same step, which shows that only the branch behind the cut is affected
    // and not the whole line.
    row("open track: the latch takes 1", "track:TM5.2:5@open", 13, "TM5.2:9", "2.4..5");
    row("open track: its driver opens", "track:TM5.2:5@open", 13, "VT7:EC", "0..0.3");
    row("open track: the other latches read 0", "track:TM5.2:5@open", 13, "TM5.1:9", "0..0.5");
    // A floating enable counts as 1, so this half never closes: its output follows the data lines
    // and loses the 1 that a good latch holds at step 10. The next row shows the half with the
    // sound enable still holding.
    row("open enable: the half follows the lines", "track:TM5.1:12@open", 10, "TM5.1:14", "0..0.5");
    row("open enable: the other half holds", "track:TM5.1:12@open", 12, "TM5.1:9", "2.4..5");
    row("broken wire floats at the connector", "cable:D0@open", 1, "LPT:2", "1.4..1.6");
    row("broken wire: the latches take 1", "cable:D0@open", 14, "TM5.1:14", "2.4..5");
    // D7 feeds the Darlington's base and not a TTL input, so a broken wire here reads 0 and does
    // not float near 1,5 V as D0 does. The spindle therefore stays closed at step 8, where a good
    // board has it conducting.
    row("broken spindle wire sinks to 0", "cable:D7@open", 8, "LPT:9", "0..0.2");
    row("broken spindle wire: closed", "cable:D7@open", 8, "KT972:EC", "11.4..12");
    // Compare with the broken cable wire: there the signal is lost before the pin, and LPT:2
    // itself floats. Here the break is behind the pin, so the pin has full volts and only the
    // track floats.
    row("open connector joint: the pin has the signal", "LPT:2@open", 1, "LPT:2", "4.5..5.5");
    row("open connector joint: the track floats", "LPT:2@open", 1, "TM5.1:1", "1.4..1.6");
    // Two outputs shorted and driven apart sit near 1,6 V.
    row("bridge, lower line driven", "bridge:D1-D2", 2, "LPT:4", "1.5..1.7");
    row("bridge, higher line driven", "bridge:D1-D2", 3, "TM5.3:2", "1.5..1.7");
    // With both lines at 0 the outputs do not fight, so the bridge cannot be seen at this step.
    row("bridge, both low", "bridge:D1-D2", 4, "LPT:3", "0..0.2");
    row("bridge: the latch takes 1,6 V as 1", "bridge:D1-D2", 11, "TM5.1:9", "2.4..5");
    row("bridge: the motors do not turn", "bridge:D1-D2", 15, "M:Y+", "bad");
    row("bridge of two enables: both latches load", "bridge:D4-D5", 15, "M:X+", "ok");
    // No ground between PC and board: every line about 1,5 V, every latch bit 1.
    row("no ground: a low line", "GND", 9, "LPT:9", "1.4..1.6");
    row("no ground: a latch input", "GND", 2, "TM5.2:6", "1.4..1.6");
    // Step 14 is where a good board has its drivers closed, so latch bits wrongly at 1 and drivers
    // wrongly open stand out there.
    row("no ground: the latches take 1", "GND", 14, "TM5.3:8", "2.4..5");
    row("no ground: every driver open", "GND", 14, "VT9:EC", "0..0.3");
    row("no ground: the continuity check", "GND", 0, "GND", "bad");
    row("no ground: motors", "GND", 15, "M:X+", "bad");
    // Supplies.
    row("9 V supply: a closed driver", "+12V@9", 14, "VT3:EC", "8.8..8.9");
    row("9 V supply: the supply point", "+12V@9", 0, "+12V", "8.95..9.05");
    // The load drops 0,15 V, so a closed switch reads 9 - 0,15 = 8,85 V, while the supply point
    // above reads the full 9 V.
    row("9 V supply: the spindle closed", "+12V@9", 9, "KT972:EC", "8.8..8.9");
    row("9 V supply: the motors still turn", "+12V@9", 15, "M:X-", "ok");
    // The load's drop must not take the reading below zero: 0 - 0,15 V would fall outside this
    // range.
    row("no +12 V: a closed driver reads 0", "+12V@missing", 14, "VT1:EC", "0..0.05");
    row("no +12 V: motors", "+12V@missing", 15, "M:Z+", "bad");
    row("no +5 V: outputs stay 0", "+5V@missing", 10, "TM5.1:14", "0..0.2");
    row("no +5 V: drivers stay closed", "+5V@missing", 10, "VT1:EC", "11.4..12");
    row("no +5 V: the port still drives the lines", "+5V@missing", 1, "LPT:2", "4.5..5.5");
    // Two faults together. The float near 1,5 V comes from the powered TTL input, so without +5 V
    // the same open input reads 0.
    row("no +5 V: an open input no longer floats", "+5V@missing,cable:D0", 1, "TM5.1:1", "0..0.2");
    row("low +5 V: the supply point", "+5V@4.2", 0, "+5V", "4.15..4.25");
    // A good output reads 3 to 5 V. The lower supply brings it down to between 2,4 and 3 V, which
    // still counts as a 1.
    row("low +5 V: outputs lower, still a 1", "+5V@4.2", 10, "TM5.1:14", "2.4..3");
    // The port.
    row("dead port", "port@dead", 1, "LPT:2", "0..0.2");
    row("dead port: the spindle stays closed", "port@dead", 8, "KT972:EC", "11.4..12");
    row("one port output dead", "port@D2", 3, "LPT:4", "0..0.2");
    // Step 2 drives another line than the dead one, so this row fails if the fault silences the
    // whole port.
    row("one port output dead: the others drive", "port@D2", 2, "LPT:3", "4.5..5.5");
    row("3,3 V port", "port@3.3", 1, "TM5.1:1", "3.1..3.3");
    row("3,3 V port: the latches still read it", "port@3.3", 10, "TM5.3:14", "2.4..5");
    row("3,3 V port: the motors turn", "port@3.3", 15, "M:X+", "ok");
    row("weak joint between the bands", "track:TM5.1:1@1.9", 1, "TM5.1:1", "1.85..1.95");
    // A joint at 1,9 V passes a 1 as 1,9 V and leaves a 0 floating near 1,5 V. The latch takes
    // both as 1, so a good reading at step 10 hides the fault, and step 14 reveals it.
    row("weak joint: the latch still takes 1", "track:TM5.1:1@1.9", 10, "TM5.1:14", "2.4..5");
    row("weak joint floats at 0", "track:TM5.1:1@1.9", 2, "TM5.1:1", "1.4..1.6");
    row("weak joint: a 0 is taken as 1", "track:TM5.1:1@1.9", 14, "TM5.1:14", "2.4..5");
    // 1,2 V is under the latch's threshold while the floating 1,5 V is over it, so the threshold
    // must stay between the two for these rows to hold.
    row("weak joint below the threshold: a 1 is lost", "track:TM5.1:1@1.2", 10, "TM5.1:14",
        "0..0.5");
    // The joint's volts are what arrives at the track; they are not scaled down with the weaker
    // port.
    row("weak joint on a 3,3 V port", "port@3.3,track:TM5.2:5@1.9", 3, "TM5.2:5", "1.85..1.95");
    row("weak connector joint: the track reads it", "LPT:4@1.9", 3, "TM5.2:5", "1.85..1.95");
    row("weak connector joint: the pin has the signal", "LPT:4@1.9", 3, "LPT:4", "4.5..5.5");
    // Latches and drivers.
    row("dead latch", "TM5.2@dead", 11, "TM5.2:13", "0..0.5");
    row("dead latch: its driver stays closed", "TM5.2@dead", 11, "VT6:EC", "11.4..12");
    row("output stuck at 1", "TM5.2@13=1", 14, "TM5.2:13", "2.4..5");
    row("output stuck at 1: its driver open", "TM5.2@13=1", 14, "VT6:EC", "0..0.3");
    row("output stuck at 0", "TM5.3@8=0", 13, "TM5.3:8", "0..0.5");
    row("driver never opens", "VT7@open", 12, "VT7:EC", "11.4..12");
    // An open driver and an open base resistor give the same switch reading. The right latch
    // output places the fault after the latch.
    row("driver never opens: its latch is right", "VT7@open", 12, "TM5.2:9", "2.4..5");
    row("base resistor open", "R:VT7@open", 12, "VT7:EC", "11.4..12");
    row("shorted driver", "VT7@short", 14, "VT7:EC", "0..0.1");
    row("Darlington never opens", "KT972@open", 8, "KT972:EC", "11.4..12");
    row("Darlington never opens: its base is right", "KT972@open", 8, "KT972:B", "4.5..5.5");
    row("Darlington base resistor open", "R:KT972", 8, "KT972:EC", "11.4..12");
    // Read at step 9, when the base is at 0 and a good switch is closed. A short also reads below
    // the 0,5 V that a conducting Darlington keeps at least.
    row("shorted Darlington", "KT972@short", 9, "KT972:EC", "0..0.1");
    // Motors.
    row("open coil: that motor", "motor:Y@open", 15, "M:Y+", "bad");
    row("open coil: the other motors turn", "motor:Y@open", 15, "M:X+", "ok");
    row("swapped phases", "phases:X@swapped", 15, "M:X-", "bad");
    row("swapped phases: only that motor", "phases:X@swapped", 15, "M:Z+", "ok");
    row("jog too fast", "jog-tick", 15, "M:Y-", "bad");
    row("a driver that never opens stops its motor", "VT1@open", 15, "M:X+", "bad");
}

// The yes/no rows return early, since they have no range to split. For the others the kind is
// checked before the volts, so a yes/no answer cannot pass as a voltage. The 1e-9 keeps rounding
// from failing a value that sits exactly on a limit.
void TestSimulator::readings() {
    QFETCH(QString, faults);
    QFETCH(int, step);
    QFETCH(QString, point);
    QFETCH(QString, expected);
    Simulator sim(faults_of(faults));
    for (int s = 0; s <= step; ++s)
        sim.enter(s);
    const Meter m = sim.read(point.toStdString());
    if (expected == "ok" || expected == "bad") {
        QCOMPARE(m.kind, expected == "ok" ? Meter::Kind::Ok : Meter::Kind::Bad);
        return;
    }
    QCOMPARE(m.kind, Meter::Kind::Volts);
    const QStringList range = expected.split("..");
    QVERIFY2(m.volts >= range[0].toDouble() - 1e-9 && m.volts <= range[1].toDouble() + 1e-9,
             qPrintable(QString("%1 V").arg(m.volts)));
}

// The КТ972 worked out from its circuit, not from this simulator. D7 (pin 9) drives its base
// through a resistor; a Darlington's base needs two silicon junctions, 1,2 to 1,4 V. From 1,4 V
// on it conducts, and its switch reads 0,8 V (at most 1 V); below 1,2 V it stays closed and
// the switch reads the 12 V supply less the 0,15 V its load drops.
void TestSimulator::darlington_by_its_base_data() {
    QTest::addColumn<QString>("faults");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("base"); // "LOW..HIGH" V, as the circuit fixes it
    auto row = [](const char* name, const char* faults, int step, const char* base) {
        QTest::newRow(name) << faults << step << base;
    };
    // Step 8 puts a 1 on D7 alone: the port's 4,9 V.
    row("good board, step 8", "", 8, "4.5..5.5");
    // A weak joint gives the base its own volts at 1.
    row("weak pin-9 joint at 1,9 V, step 8", "LPT:9@1.9", 8, "1.85..1.95");
    // 1,0 V is below the 1,2 V that the two junctions need, so the switch must stay closed
    // although D7 is at 1.
    row("weak pin-9 joint at 1,0 V, step 8", "LPT:9@1", 8, "0.95..1.05");
    // D6 at 0 and D7 at 1 shorted: the two outputs fight, and wherever between 0,5 and 2,5 V
    // the fight settles, the base decides.
    row("D6-D7 bridge, step 8", "bridge:D6-D7", 8, "0.5..2.5");
    // Step 9 puts 0 on every line: no base current, closed.
    row("weak pin-9 joint, step 9", "LPT:9@1.9", 9, "0..0.2");
}

// Checks the base against the row's range first, then derives from the measured base what the
// switch must show. A base of 1,9 V demands 0,5 to 1,0 V at the switch; 1,0 V demands 11,85 V,
// within 0,01. From 1,2 up to 1,4 V either state passes, but a reading in between, such as 6 V,
// fails.
void TestSimulator::darlington_by_its_base() {
    QFETCH(QString, faults);
    QFETCH(int, step);
    QFETCH(QString, base);
    Simulator sim(faults_of(faults));
    for (int s = 0; s <= step; ++s)
        sim.enter(s);
    const double b = sim.volts("KT972:B");
    const QStringList range = base.split("..");
    QVERIFY2(b >= range[0].toDouble() - 1e-9 && b <= range[1].toDouble() + 1e-9,
             qPrintable(QString("base %1 V").arg(b)));
    const double sw = sim.volts("KT972:EC");
    const bool conducts = sw >= 0.5 && sw <= 1.0;
    const bool closed = std::abs(sw - 11.85) < 0.01;
    const QString seen = QString("base %1 V, switch %2 V").arg(b).arg(sw);
    if (b >= 1.4)
        QVERIFY2(conducts, qPrintable(seen));
    else if (b < 1.2)
        QVERIFY2(closed, qPrintable(seen));
    else
        QVERIFY2(conducts || closed, qPrintable(seen));
}

// A latch output at a step is what the steps before left in the latch.
void TestSimulator::walk_order_matters() {
    Simulator walked, jumped;
    for (int s = 0; s <= 12; ++s)
        walked.enter(s);
    // Going back to step 3 changes the lines but leaves in the latch the 1 loaded on the way to
    // step 12. The board that enters step 3 directly has never loaded it.
    walked.enter(3);
    jumped.enter(3);
    QVERIFY(walked.volts("TM5.1:9") > 2.4);
    QVERIFY(jumped.volts("TM5.1:9") < 0.5);
    // The step's own points do not care.
    QCOMPARE(walked.volts("LPT:4"), jumped.volts("LPT:4"));
}

// Each row fills exactly one of canonical and error, and parse() relies on that to tell an
// accepted text from a refused one.
void TestSimulator::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("canonical"); // empty: refused
    QTest::addColumn<QString>("error");     // part of the refusal
    QTest::newRow("mode given") << "VT7@open"
                                << "VT7@open"
                                << "";
    QTest::newRow("a part alone takes its first mode") << "VT7"
                                                       << "VT7@open"
                                                       << "";
    QTest::newRow("bridge alone") << "bridge:D1-D2"
                                  << "bridge:D1-D2@short"
                                  << "";
    QTest::newRow("a supply's volts") << "+12V@9"
                                      << "+12V@9"
                                      << "";
    // The comma is accepted on input but written back as a point, so the canonical text can stand
    // in a comma-separated fault list.
    QTest::newRow("volts with a comma") << "+12V@9,5"
                                        << "+12V@9.5"
                                        << "";
    QTest::newRow("missing is 0 V") << "+12V@0"
                                    << "+12V@missing"
                                    << "";
    QTest::newRow("a weak joint") << "track:TM5.2:5@1.9"
                                  << "track:TM5.2:5@1.9"
                                  << "";
    QTest::newRow("a stuck output") << "TM5.1@14=1"
                                    << "TM5.1@14=1"
                                    << "";
    QTest::newRow("no such part") << "VT13"
                                  << ""
                                  << "no part \"VT13\"";
    // A bridge has one name only, with the lower line first, so the same fault cannot be listed
    // twice under two spellings.
    QTest::newRow("bridge with the higher line first") << "bridge:D2-D1"
                                                       << ""
                                                       << "no part \"bridge:D2-D1\"";
    QTest::newRow("no such mode") << "VT7@melted"
                                  << ""
                                  << "no mode \"melted\" for VT7 (it has "
                                     "open, short)";
    QTest::newRow("volts where none are taken") << "VT7@9"
                                                << ""
                                                << "no mode \"9\"";
    QTest::newRow("a weak joint outside the bands") << "LPT:2@4"
                                                    << ""
                                                    << "LPT:2 takes volts from 0,8 to 2,4";
    QTest::newRow("a supply beyond 100 V") << "+12V@200"
                                           << ""
                                           << "+12V takes volts from 0 to 100";
    // A general number parser would read this as 10, which is within the supply's range; only
    // plain decimal notation is taken.
    QTest::newRow("volts in exponent form") << "+12V@1e1"
                                            << ""
                                            << "no mode \"1e1\"";
    QTest::newRow("nothing") << ""
                             << ""
                             << "no part \"\"";
    // The first mode is filled in only when there is no "@" at all; an "@" with nothing after it
    // is refused.
    QTest::newRow("an empty mode") << "VT7@"
                                   << ""
                                   << "no mode \"\"";
}

// Whichever way the parser goes, the row must have meant it: an accepted text fails if an error
// was expected, and a refusal fails if a canonical form was. Only a part of the message is
// compared.
void TestSimulator::parse() {
    QFETCH(QString, text);
    QFETCH(QString, canonical);
    QFETCH(QString, error);
    try {
        const Fault f = parse_fault(text.toStdString());
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(QString::fromStdString(f.text()), canonical);
    } catch (const FaultError& e) {
        QVERIFY2(canonical.isEmpty(), e.what());
        QVERIFY2(QString::fromUtf8(e.what()).contains(error), e.what());
    }
}

// What --fault list prints is what --fault takes, each fault once.
void TestSimulator::every_listed_fault_reads_back() {
    const std::vector<std::string> lines = fault_list();
    QCOMPARE(lines.size(), fault_catalogue().size());
    QSet<QString> seen;
    for (const std::string& line : lines) {
        const QString l = QString::fromStdString(line);
        const int dash = l.indexOf(" — ");
        // indexOf gives -1 when the separator is missing and 0 when the name is empty; both fail.
        // The separator is three characters long, so the size check asks for at least two
        // characters of description after it.
        QVERIFY2(dash > 0 && l.size() > dash + 4, qPrintable(l));
        const QString name = l.left(dash);
        QVERIFY2(name.contains('@') && !name.contains(' '), qPrintable(l));
        // The listed name must already be canonical: parsing it and writing it out again may
        // change nothing.
        QCOMPARE(QString::fromStdString(parse_fault(name.toStdString()).text()), name);
        QVERIFY2(!seen.contains(name), qPrintable(name));
        seen.insert(name);
    }
    // Bridges between neighbouring lines, lower line first.
    QVERIFY(seen.contains("bridge:D6-D7@short"));
    QVERIFY(!seen.contains("bridge:D0-D2@short"));
    QVERIFY(seen.contains("track:TM5.3:3@open"));
}

// The boards behind the simulated port are made with the fault: what the board window draws
// follows it.
void TestSimulator::boards_follow_the_fault() {
    BoardsByAddress boards(faults_of("VT7@open,GND"));
    QVERIFY(boards.last().latch(Axis::Y) == 0xF); // no ground: every latch bit 1 at once
    for (int s = 0; s <= 12; ++s)
        for (std::uint8_t b : step_writes(s))
            boards.feed(0x378, b);
    // Driver numbers count from 0 within an axis, so 2 is VT7, which stays closed although its
    // latch bit is 1. Its neighbour, number 1, is open because of the missing ground, so both
    // faults act on the same board.
    QVERIFY(!boards.at(0x378).driver_open(Axis::Y, 2));
    QVERIFY(boards.at(0x378).driver_open(Axis::Y, 1));
    QCOMPARE(boards.at(0x378).simulator().volts("LPT:2"), sim::kNoGround);
}

// The live view writes the good board's band where the board reads as a good one would, and
// the meter's volts where the fault shows.
void TestSimulator::live_readings_follow_the_fault() {
    // 0x02 sets D1 alone: LPT:2 (D0) should be low and LPT:3 (D1) high. With the D0 wire broken
    // LPT:2 floats at 1,50 V and is shown in volts, while the healthy LPT:3 keeps its band.
    BoardLogic good, broken(faults_of("cable:D0"));
    for (BoardLogic* b : {&good, &broken})
        b->feed(0x02);
    QCOMPARE(reading_now(good, *node("LPT:2"), kDefaultSupply), expected_short(Band::Low));
    QCOMPARE(reading_now(broken, *node("LPT:2"), kDefaultSupply), std::string("1,50 В"));
    QCOMPARE(reading_now(broken, *node("LPT:3"), kDefaultSupply), expected_short(Band::High));
    // On a 9 V supply every closed driver shows what the meter reads.
    BoardLogic low(faults_of("+12V@9"));
    // 9 - 0,15 = 8,85 V. The reading is judged against the default supply, not the faulty one, so
    // the low supply shows up at the driver.
    QCOMPARE(reading_now(low, *node("VT1:EC"), kDefaultSupply), std::string("8,85 В"));
}

// No widgets are used here, so the test runs on a QCoreApplication and needs no display.
QTEST_GUILESS_MAIN(TestSimulator)
#include "test_simulator.moc"
