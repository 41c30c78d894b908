#include "board/simulator.h"
#include "diagnosis/diagnosis.h"

#include <QtTest>

using namespace qor;
using namespace qor::diagnosis;

namespace {

std::vector<board::Fault> faults_of(const QString& list) {
    std::vector<board::Fault> out;
    for (const QString& f : list.split(',', Qt::SkipEmptyParts))
        out.push_back(board::parse_fault(f.toStdString()));
    return out;
}

// Every point the sixteen steps ask for, read off the simulated board as a technician walks it.
SessionRecord walked(const std::vector<board::Fault>& faults) {
    board::Simulator sim(faults);
    SessionRecord s;
    for (int step = kFirstStep; step <= kLastStep; ++step) {
        sim.enter(step);
        for (const Point& p : step_points(step))
            s.set({step, p.id(), sim.read(p.id()), {}});
    }
    return s;
}

// What a technician types on a good board, in round numbers of their own.
Value typical(Band band) {
    switch (band) {
    case Band::High:
        return Value::of(4.95);
    case Band::Low:
        return Value::of(0.02);
    case Band::OutputHigh:
        return Value::of(3.9);
    case Band::OutputLow:
        return Value::of(0.1);
    case Band::Open:
        return Value::of(0.15);
    case Band::Closed:
        return Value::of(11.9);
    case Band::Logic5V:
        return Value::of(5.02);
    case Band::Supply:
        return Value::of(12.1);
    case Band::Continuity:
    case Band::Turns:
        break;
    }
    return Value::ok();
}

// A full walk typed by hand: every point as a good board reads, but for "STEP POINT VALUE;"
// overrides, where "*" in the point stands for 1, 2 and 3 (the latch) and "-" as the value
// leaves the reading out.
SessionRecord typed(const QString& overrides) {
    SessionRecord s;
    for (int step = kFirstStep; step <= kLastStep; ++step)
        for (const Point& p : step_points(step))
            s.set({step, p.id(), typical(p.band), {}});
    for (const QString& item : overrides.split(';', Qt::SkipEmptyParts)) {
        const QStringList f = item.simplified().split(' ');
        QStringList points{f[1]};
        if (f[1].contains('*'))
            points = {QString(f[1]).replace('*', "1"), QString(f[1]).replace('*', "2"),
                      QString(f[1]).replace('*', "3")};
        for (const QString& point : points) {
            if (f[2] == "-") {
                s.clear(f[0].toInt(), point.toStdString());
                continue;
            }
            const Value v = f[2] == "ok"    ? Value::ok()
                            : f[2] == "bad" ? Value::bad()
                                            : Value::of(f[2].toDouble());
            s.set({f[0].toInt(), point.toStdString(), v, {}});
        }
    }
    return s;
}

QStringList parts_of(const Cause& c) {
    QStringList out;
    for (const std::string& p : c.parts)
        out << QString::fromStdString(p);
    return out;
}

// "PART, PART | PART" per cause.
QString causes_text(const Diagnosis& d) {
    QStringList out;
    for (const Cause& c : d.causes)
        out << parts_of(c).join(", ");
    return out.join(" | ");
}

} // namespace

class TestCauses : public QObject {
    Q_OBJECT
private slots:
    void every_fault_is_found();
    void findings_data();
    void findings();
    void by_hand_data();
    void by_hand();
    void reversed_probes();
    void one_misread();
    void unexplained();
    void readings_count();
    void a_3v3_port_with_lines_given();
};

// Each fault the simulator knows, its board walked whole: one cause, the fault's part among
// at most three that no reading could tell apart; a good board and a 3,3 V port: none.
void TestCauses::every_fault_is_found() {
    QVERIFY(diagnose(walked({})).causes.empty());
    QVERIFY(diagnose(walked(faults_of("port@3.3"))).causes.empty());
    for (const board::Fault& f : board::fault_catalogue()) {
        if (!f.is_fault())
            continue;
        const Diagnosis d = diagnose(walked({f}));
        const QString name = QString::fromStdString(f.text());
        QVERIFY2(d.causes.size() == 1, qPrintable(name + ": " + causes_text(d)));
        const QStringList parts = parts_of(d.causes.front());
        QVERIFY2(parts.contains(QString::fromStdString(f.part())) && parts.size() <= 3,
                 qPrintable(name + ": " + causes_text(d)));
        QVERIFY2(d.causes.front().explains == d.total() - d.expected,
                 qPrintable(name + ": " + QString::fromStdString(d.causes.front().line())));
    }
}

void TestCauses::findings_data() {
    QTest::addColumn<QString>("faults");
    QTest::addColumn<QString>("causes"); // "PART, PART | PART"
    QTest::addColumn<QString>("first");  // the first cause's line
    QTest::addColumn<QString>("note");   // part of a note; empty: none
    QTest::newRow("good board") << ""
                                << ""
                                << ""
                                << "";
    QTest::newRow("a 9 V supply") << "+12V@9"
                                  << "+12V"
                                  << "+12V — питание 9,0 В вместо 12 В: объясняет 14 показаний"
                                  << "";
    QTest::newRow("no 12 V")
        << "+12V@missing"
        << "+12V"
        << "+12V — нет питания +12 В у транзисторов (0,0 В): объясняет 20 показаний"
        << "";
    // The latches work down to 3,5 V: below it the supply is at fault, above it a note.
    QTest::newRow("a low 5 V the latches fail with")
        << "+5V@3.2"
        << "+5V"
        << "+5V — питание 3,2 В вместо 5 В: объясняет 31 показание"
        << "";
    QTest::newRow("a low 5 V the board works with")
        << "+5V@4.2"
        << ""
        << ""
        << "+5V — 4,20 В: вне 4,75…5,25 В, но плата с этим работает (от "
           "3,50 В)";
    QTest::newRow("no ground")
        << "GND"
        << "GND"
        << "GND — нет земли между ПК и платой: все линии около 1,5 В, ТМ5 читают 1: объясняет "
           "60 показаний"
        << "";
    QTest::newRow("a bridge")
        << "bridge:D1-D2"
        << "bridge:D1-D2"
        << "bridge:D1-D2 — перемычка припоя между линиями D1 и D2: при разных уровнях обе около "
           "1,6 В: объясняет 14 показаний"
        << "";
    QTest::newRow("a dead port") << "port@dead"
                                 << "port"
                                 << ""
                                 << "";
    QTest::newRow("an open coil: the other motors turn") << "motor:Y"
                                                         << "phases:Y, motor:Y"
                                                         << ""
                                                         << "";
    QTest::newRow("a transistor that never opens") << "VT7@open"
                                                   << "VT7, R:VT7"
                                                   << ""
                                                   << "";
    QTest::newRow("two faults at once") << "track:TM5.1:2,VT11@open"
                                        << "track:TM5.1:2 | VT11, R:VT11"
                                        << ""
                                        << "";
    QTest::newRow("a 3,3 V port with a weak joint")
        << "port@3.3,track:TM5.2:5@1.9"
        << "track:TM5.2:5"
        << "track:TM5.2:5 — плохая пайка ножки 5 ТМ5 №2: 1,9 В вместо 1: объясняет 5 показаний"
        << "port — порт выдает 3,3 В (3,20 В на линиях): ТМ5 читают это как 1, это не "
           "неисправность";
    QTest::newRow("a 3,3 V port alone") << "port@3.3"
                                        << ""
                                        << ""
                                        << "ТМ5 читают это как 1, это не неисправность";
}

void TestCauses::findings() {
    QFETCH(QString, faults);
    QFETCH(QString, causes);
    QFETCH(QString, first);
    QFETCH(QString, note);
    const Diagnosis d = diagnose(walked(faults_of(faults)));
    QCOMPARE(causes_text(d), causes);
    if (!first.isEmpty())
        QCOMPARE(QString::fromStdString(d.causes.front().line()), first);
    QString notes;
    for (const std::string& n : d.notes)
        notes += QString::fromStdString(n) + "\n";
    QVERIFY2(note.isEmpty() ? notes.isEmpty() : notes.contains(note), qPrintable(notes));
}

// The technician's boards worked out by hand: sessions typed as they were measured.
void TestCauses::by_hand_data() {
    QTest::addColumn<QString>("overrides");
    QTest::addColumn<QString>("causes");
    QTest::addColumn<QString>("what"); // part of the first cause's line
    // A reading and the suspects it must start with.
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("point");
    QTest::addColumn<QString>("suspects");
    QTest::newRow("bridge between D1 and D2")
        << "2 LPT:3 1.6; 2 TM5.*:2 1.6; 3 LPT:4 1.6; 3 TM5.*:5 1.6; 15 M:X+ bad; 15 M:X- bad; "
           "15 M:Y+ bad; 15 M:Y- bad; 15 M:Z+ bad; 15 M:Z- bad"
        << "bridge:D1-D2"
        << "объясняет 14 показаний" << 2 << "LPT:3"
        << "bridge:D1-D2";
    QTest::newRow("bridge: the motors are the bridge's, not the jog tick's")
        << "2 LPT:3 1.6; 2 TM5.*:2 1.6; 3 LPT:4 1.6; 3 TM5.*:5 1.6; 15 M:X+ bad; 15 M:X- bad; "
           "15 M:Y+ bad; 15 M:Y- bad; 15 M:Z+ bad; 15 M:Z- bad"
        << "bridge:D1-D2"
        << "" << 15 << "M:Z-"
        << "bridge:D1-D2";
    const QString no_ground =
        "0 GND bad; 1 LPT:2 1.5; 1 TM5.*:1 1.52; 2 LPT:3 1.48; 2 TM5.*:2 1.5; 3 LPT:4 1.5; "
        "3 TM5.*:5 1.49; 4 LPT:5 1.5; 4 TM5.*:6 1.5; 5 LPT:6 1.51; 5 TM5.1:3 1.5; "
        "5 TM5.1:12 1.5; 6 LPT:7 1.5; 6 TM5.2:3 1.5; 6 TM5.2:12 1.5; 7 LPT:8 1.5; 7 TM5.3:3 1.5; "
        "7 TM5.3:12 1.5; 8 LPT:9 1.5; 8 KT972:B 1.5; 8 KT972:EC 11.9; 9 KT972:B 1.5; "
        "14 TM5.*:14 3.9; 14 TM5.*:13 3.9; 14 TM5.*:9 3.9; 14 TM5.*:8 3.9; 14 VT1:EC 0.15; "
        "14 VT2:EC 0.15; 14 VT3:EC 0.15; 14 VT4:EC 0.15; 14 VT5:EC 0.15; 14 VT6:EC 0.15; "
        "14 VT7:EC 0.15; 14 VT8:EC 0.15; 14 VT9:EC 0.15; 14 VT10:EC 0.15; 14 VT11:EC 0.15; "
        "14 VT12:EC 0.15; 15 M:X+ bad; 15 M:X- bad; 15 M:Y+ bad; 15 M:Y- bad; 15 M:Z+ bad; "
        "15 M:Z- bad";
    QTest::newRow("no ground between PC and board")
        << no_ground << "GND"
        << "нет земли между ПК и платой" << 9 << "KT972:B"
        << "GND";
    QTest::newRow("no ground, the continuity not checked") << no_ground + "; 0 GND -"
                                                           << "GND"
                                                           << "" << 3 << "TM5.2:5"
                                                           << "GND";
    const QString nine_volts = "0 +12V -; 9 KT972:EC 8.85; 14 VT1:EC 8.85; 14 VT2:EC 8.85; "
                               "14 VT3:EC 8.85; 14 VT4:EC 8.85; 14 VT5:EC 8.85; 14 VT6:EC 8.85; "
                               "14 VT7:EC 8.85; 14 VT8:EC 8.85; 14 VT9:EC 8.85; "
                               "14 VT10:EC 8.85; 14 VT11:EC 8.85; 14 VT12:EC 8.85";
    QTest::newRow("a 9 V supply in a 12 V session")
        << nine_volts << "+12V"
        << "+12V — питание 9,0 В вместо 12 В: объясняет 13 показаний" << 14 << "VT3:EC"
        << "+12V";
    QTest::newRow("an open coil of motor Y, X and Z turning") << "15 M:Y+ bad; 15 M:Y- bad"
                                                              << "phases:Y, motor:Y"
                                                              << "" << 15 << "M:Y-"
                                                              << "phases:Y, motor:Y";
    QTest::newRow("two faults at once")
        << "2 TM5.1:2 1.5; 14 TM5.1:13 3.9; 14 VT2:EC 0.15; 15 M:X+ bad; 15 M:X- bad; "
           "12 VT11:EC 11.9; 15 M:Z+ bad; 15 M:Z- bad"
        << "track:TM5.1:2 | VT11, R:VT11"
        << "" << 12 << "VT11:EC"
        << "VT11, R:VT11";
    // The cold joint reads 1,9 В at 1 and floats at 0, so the latch keeps bit 2 at 1.
    QTest::newRow("a 3,3 V port with a cold joint at 1,9 В")
        << "1 LPT:2 3.25; 1 TM5.*:1 3.25; 2 LPT:3 3.25; 2 TM5.*:2 3.25; 3 LPT:4 3.25; "
           "3 TM5.*:5 3.25; 4 LPT:5 3.25; 4 TM5.*:6 3.25; 5 LPT:6 3.25; 5 TM5.1:3 3.25; "
           "5 TM5.1:12 3.25; 6 LPT:7 3.25; 6 TM5.2:3 3.25; 6 TM5.2:12 3.25; 7 LPT:8 3.25; "
           "7 TM5.3:3 3.25; 7 TM5.3:12 3.25; 8 LPT:9 3.25; 8 KT972:B 3.25; 3 TM5.2:5 1.9; "
           "14 TM5.2:9 3.9; 14 VT7:EC 0.15; 15 M:Y+ bad; 15 M:Y- bad"
        << "track:TM5.2:5"
        << "1,9 В вместо 1" << 3 << "TM5.2:5"
        << "track:TM5.2:5";
}

void TestCauses::by_hand() {
    QFETCH(QString, overrides);
    QFETCH(QString, causes);
    QFETCH(QString, what);
    QFETCH(int, step);
    QFETCH(QString, point);
    QFETCH(QString, suspects);
    const Diagnosis d = diagnose(typed(overrides));
    QCOMPARE(causes_text(d), causes);
    QVERIFY2(QString::fromStdString(d.causes.front().line()).contains(what),
             d.causes.front().line().c_str());
    const Finding* f = d.find(step, point.toStdString());
    QVERIFY(f);
    QStringList first;
    for (const Suspect& s : f->suspects)
        first << QString::fromStdString(s.part);
    const QStringList want = suspects.split(", ");
    QCOMPARE(first.mid(0, want.size()), want);
}

// A reading below zero is the probes the wrong way round: a wrong reading that no cause takes
// as evidence against the board.
void TestCauses::reversed_probes() {
    const Diagnosis d = diagnose(typed("10 TM5.1:14 -3.5"));
    QVERIFY(d.causes.empty());
    QCOMPARE(d.expected, d.total() - 1);
    const Finding* f = d.find(10, "TM5.1:14");
    QCOMPARE(f->verdict, Verdict::Wrong);
    QCOMPARE(f->suspects.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(f->suspects.front().part), QString("probes"));
    QVERIFY(QString::fromStdString(f->suspects.front().reason).startsWith("щупы перепутаны?"));
    QCOMPARE(d.notes.size(), std::size_t(1));
    QVERIFY(QString::fromStdString(d.notes.front()).contains("щупы перепутаны?"));
    // With a real fault beside it, the fault is found as if the reading were not there.
    const Diagnosis both =
        diagnose(typed("10 TM5.1:14 -3.5; 12 VT7:EC 11.9; 15 M:Y+ bad; 15 M:Y- bad"));
    QCOMPARE(causes_text(both), QString("VT7, R:VT7"));
}

// A reading that no fault explains without speaking against more readings is left to be
// measured again, its suspects those along its path.
void TestCauses::unexplained() {
    // A latch input at 0 V while its line at the connector is 1: no fault of the model reads
    // so (an open track floats at 1,5 В); a dead port would have the connector at 0 too.
    const Diagnosis d = diagnose(typed("1 TM5.2:1 0.05"));
    QVERIFY(d.causes.empty());
    QCOMPARE(d.notes.size(), std::size_t(1));
    QVERIFY(QString::fromStdString(d.notes.front()).startsWith("шаг 1, TM5.2:1: 0,05 В — "));
    QCOMPARE(QString::fromStdString(d.find(1, "TM5.2:1")->suspects.front().part),
             QString("track:TM5.2:1"));
}

// One slip in a whole walk does not sink the right answer.
void TestCauses::one_misread() {
    const Diagnosis d =
        diagnose(typed("2 LPT:3 1.6; 2 TM5.*:2 1.6; 3 LPT:4 1.6; 3 TM5.*:5 1.6; 15 M:X+ bad; "
                       "15 M:X- bad; 15 M:Y+ bad; 15 M:Y- bad; 15 M:Z+ bad; 15 M:Z- bad; "
                       "2 TM5.3:2 4.9"));
    QVERIFY(!d.causes.empty());
    QCOMPARE(parts_of(d.causes.front()), QStringList{"bridge:D1-D2"});
}

void TestCauses::readings_count() {
    QCOMPARE(QString::fromStdString(diagnosis::readings_count(1)), QString("1 показание"));
    QCOMPARE(QString::fromStdString(diagnosis::readings_count(3)), QString("3 показания"));
    QCOMPARE(QString::fromStdString(diagnosis::readings_count(13)), QString("13 показаний"));
    QCOMPARE(QString::fromStdString(diagnosis::readings_count(21)), QString("21 показание"));
    QCOMPARE(QString::fromStdString(diagnosis::readings_count(60)), QString("60 показаний"));
}

// A 3,3 V port walked whole, most of its lines given as ✓ instead of typed: the note is
// worked out from the volts typed, not from the ✓s.
void TestCauses::a_3v3_port_with_lines_given() {
    SessionRecord s = walked(faults_of("port@3.3"));
    int given = 0;
    for (Entry& e : s.readings)
        if (e.point.rfind("LPT:", 0) == 0 && find_point(e.step, e.point)->band == Band::High &&
            given++ % 4 != 0)
            e.value = Value::ok();
    QVERIFY(given >= 4);
    const Diagnosis d = diagnose(s);
    QVERIFY(d.causes.empty());
    QString notes;
    for (const std::string& n : d.notes)
        notes += QString::fromStdString(n) + "\n";
    QVERIFY2(notes.contains("порт выдает 3,3 В (3,20 В на линиях)"), qPrintable(notes));
}

QTEST_GUILESS_MAIN(TestCauses)
#include "test_causes.moc"
