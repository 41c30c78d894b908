#include "board/bands.h"
#include "board/boards.h"
#include "board/logic.h"

#include <QtTest>

using namespace qor;
using namespace qor::board;

using Bytes = QList<int>;
using Ints = QList<int>;

namespace {

// A jog run as the sequencer writes it: 67 motor steps of three bytes (pattern, pattern with
// the enable, pattern), phase moving one place per step, and the stop's 0 before the last.
Bytes jog_run(int enable, int dir, int first_phase) {
    const int coils[4] = {1, 2, 4, 8};
    Bytes out;
    for (int t = 0; t < 201; ++t) {
        const int phase = ((first_phase + dir * (t / 3)) % 4 + 4) % 4;
        if (t == 200)
            out << 0;
        out << (t % 3 == 1 ? coils[phase] + enable : coils[phase]);
    }
    return out;
}

} // namespace

class TestBoardLogic : public QObject {
    Q_OBJECT
private slots:
    void state_data();
    void state();
    void readings_data();
    void readings();
    void boards_by_address();
};

void TestBoardLogic::state_data() {
    QTest::addColumn<Bytes>("bytes");
    QTest::addColumn<Ints>("latches"); // X, Y, Z
    QTest::addColumn<Ints>("open");    // VT1..VT12 that are open
    QTest::addColumn<bool>("spindle");
    QTest::addColumn<Ints>("steps"); // X, Y, Z
    QTest::newRow("nothing") << Bytes{} << Ints{0, 0, 0} << Ints{} << false << Ints{0, 0, 0};
    QTest::newRow("data without enable")
        << Bytes{0x0F} << Ints{0, 0, 0} << Ints{} << false << Ints{0, 0, 0};
    QTest::newRow("step 10") << Bytes{0x71, 0} << Ints{1, 1, 1} << Ints{1, 5, 9} << false
                             << Ints{0, 0, 0};
    QTest::newRow("steps 10, 11") << Bytes{0x71, 0, 0x72, 0} << Ints{2, 2, 2} << Ints{2, 6, 10}
                                  << false << Ints{1, 1, 1};
    QTest::newRow("steps 10 to 13") << Bytes{0x71, 0, 0x72, 0, 0x74, 0, 0x78, 0} << Ints{8, 8, 8}
                                    << Ints{4, 8, 12} << false << Ints{3, 3, 3};
    QTest::newRow("steps 10 to 14") << Bytes{0x71, 0, 0x72, 0, 0x74, 0, 0x78, 0, 0x70, 0}
                                    << Ints{0, 0, 0} << Ints{} << false << Ints{3, 3, 3};
    QTest::newRow("step 8, spindle")
        << Bytes{0x80} << Ints{0, 0, 0} << Ints{} << true << Ints{0, 0, 0};
    QTest::newRow("step 9, spindle off")
        << Bytes{0x80, 0} << Ints{0, 0, 0} << Ints{} << false << Ints{0, 0, 0};
    QTest::newRow("X forward, a whole run")
        << jog_run(0x10, +1, 0) << Ints{4, 0, 0} << Ints{3} << false << Ints{66, 0, 0};
    QTest::newRow("X forward, then back")
        << jog_run(0x10, +1, 0) + jog_run(0x10, -1, 3) << Ints{2, 0, 0} << Ints{2} << false
        << Ints{1, 0, 0}; // the back run starts on coil 8: one more step forward first
    QTest::newRow("Z back, a whole run")
        << jog_run(0x40, -1, 0) << Ints{0, 0, 4} << Ints{11} << false << Ints{0, 0, -66};
    // Y pressed after 10 ticks of an X run: X latched three coils (two moves), then Y ten: the
    // first, coil 8, only takes hold of a rotor that still faces coil 1, the second's.
    QTest::newRow("a press during a run")
        << jog_run(0x10, +1, 0).mid(0, 10) + jog_run(0x20, +1, 3).mid(0, 30) << Ints{4, 1, 0}
        << Ints{3, 5} << false << Ints{2, 8, 0};
    QTest::newRow("the spindle switched on during a run, then the run goes on")
        << Bytes{0x01, 0x11, 0x01, 0x80, 0x02, 0x12, 0x02} << Ints{2, 0, 0} << Ints{2} << false
        << Ints{1, 0, 0};
}

void TestBoardLogic::state() {
    QFETCH(Bytes, bytes);
    QFETCH(Ints, latches);
    QFETCH(Ints, open);
    QFETCH(bool, spindle);
    QFETCH(Ints, steps);
    BoardLogic b;
    for (int byte : bytes)
        b.feed(byte);
    const Axis axes[] = {Axis::X, Axis::Y, Axis::Z};
    Ints got_latches, got_open, got_steps;
    for (int a = 0; a < 3; ++a) {
        got_latches << b.latch(axes[a]);
        got_steps << b.motor(axes[a]).position;
        for (int t = 0; t < 4; ++t)
            if (b.driver_open(axes[a], t))
                got_open << a * 4 + t + 1;
    }
    QCOMPARE(got_latches, latches);
    QCOMPARE(got_open, open);
    QCOMPARE(b.spindle(), spindle);
    QCOMPARE(got_steps, steps);
    QCOMPARE(b.lines(), bytes.isEmpty() ? 0 : bytes.last());
}

// What a good board reads at each point in a state, as the live view writes it beside the point.
void TestBoardLogic::readings_data() {
    QTest::addColumn<Bytes>("bytes");
    QTest::addColumn<QStringList>("expected"); // "point=text"
    QTest::newRow("step 10 held") << Bytes{0x71, 0}
                                  << QStringList{"LPT:2=≤ 0,8 В",      "LPT:6=≤ 0,8 В",
                                                 "TM5.2:1=≤ 0,8 В",    "TM5.3:3=≤ 0,8 В",
                                                 "TM5.1:14=2,4…5,5 В", "TM5.3:13=< 0,5 В",
                                                 "VT5:EC=< 1 В",       "VT6:EC=≥ 9,6 В",
                                                 "KT972:B=≤ 0,8 В",    "KT972:EC=≥ 9,6 В"};
    QTest::newRow("step 8") << Bytes{0x80} << QStringList{"LPT:9=2,4…5,5 В",   "LPT:2=≤ 0,8 В",
                                                          "TM5.1:14=< 0,5 В",  "VT12:EC=≥ 9,6 В",
                                                          "KT972:B=2,4…5,5 В", "KT972:EC=< 1 В"};
    QTest::newRow("step 11, latches open")
        << Bytes{0x72} << QStringList{"LPT:3=2,4…5,5 В",    "TM5.3:2=2,4…5,5 В",  "TM5.3:1=≤ 0,8 В",
                                      "TM5.1:12=2,4…5,5 В", "TM5.2:13=2,4…5,5 В", "VT2:EC=< 1 В"};
}

void TestBoardLogic::readings() {
    QFETCH(Bytes, bytes);
    QFETCH(QStringList, expected);
    BoardLogic b;
    for (int byte : bytes)
        b.feed(byte);
    for (const QString& e : expected) {
        const QStringList kv = e.split('=');
        const Node* n = node(kv[0].toStdString());
        QVERIFY2(n, qPrintable(kv[0]));
        const std::optional<Band> band = band_now(b, *n);
        QVERIFY2(band, qPrintable(kv[0]));
        QCOMPARE(QString::fromStdString(expected_short(*band)), kv[1]);
    }
    // No byte changes the motors, the supplies or the ground.
    for (const char* id : {"M:X+", "+5V", "+12V", "GND"})
        QVERIFY(!band_now(b, *node(id)));
}

// Each address has a board of its own; the last written is the one a view shows, and an
// address never written holds nothing.
void TestBoardLogic::boards_by_address() {
    BoardsByAddress boards;
    QCOMPARE(boards.last_port(), -1);
    QCOMPARE(boards.last().lines(), 0);
    boards.feed(0x378, kEnableX | 1);
    boards.feed(0x378, kEnableX | 2);
    boards.feed(0x278, kSpindle);
    QCOMPARE(boards.last_port(), 0x278);
    QVERIFY(boards.last().spindle());
    QCOMPARE(boards.last().latch(Axis::X), 0);
    QCOMPARE(boards.at(0x378).latch(Axis::X), 2);
    QCOMPARE(boards.at(0x378).motor(Axis::X).position, 1);
    QVERIFY(!boards.at(0x378).spindle());
    QCOMPARE(boards.at(0x3BC).lines(), 0);
    boards.feed(0x378, 0);
    QCOMPARE(boards.last_port(), 0x378);
    QCOMPARE(boards.last().latch(Axis::X), 2); // held while the enable is low
}

QTEST_GUILESS_MAIN(TestBoardLogic)
#include "test_board_logic.moc"
