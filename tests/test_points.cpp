// The board's table of measuring points: the band edges every verdict rests on, the texts made
// from them, and which points a step decides.

#include "board/bands.h"

#include <QtTest>

using namespace qor;
using namespace qor::board;

// Band and Fit travel through the test tables inside a QVariant, so addColumn and QFETCH need both
// registered as metatypes. The macro specialises a Qt template and has to stand at global scope,
// which is why the names are spelled out in full despite the using lines above.
Q_DECLARE_METATYPE(qor::board::Band)
Q_DECLARE_METATYPE(qor::board::Fit)

class TestPoints : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs slots by name: edges_data fills the table, then edges runs once for each row.
    // Renaming one slot without the other leaves QFETCH with no data to fetch.
    void edges_data();
    void edges();
    void texts_data();
    void texts();
    void table();
    void decided_points_data();
    void decided_points();
};

// Both sides of every edge of every band: moving any edge by a hundredth of a volt fails a row.
void TestPoints::edges_data() {
    // QFETCH finds a column by this name and type, while the << chain at the end fills columns by
    // position. A change to the order here has to be made there too.
    QTest::addColumn<Band>("band");
    QTest::addColumn<double>("supply");
    QTest::addColumn<double>("volts");
    QTest::addColumn<Fit>("fit");
    struct Row {
        const char* name;
        Band band;
        double supply, volts;
        Fit fit;
    };
    const Fit G = Fit::Good, U = Fit::Grey, O = Fit::Out;
    // Rows sit a hundredth of a volt apart across an edge: 2.39 V on High is grey and 2.4 V is
    // good. The same voltage can be an edge of two bands with opposite results: at a 12 V supply
    // 9.6 V is Out for Open and Good for Closed, so rounding in 0.8 x 12 must not push it across.
    // The 11.6 V rows prove that the edge follows the supply: 0.8 x 11.6 = 9.28, so 9.28 is good
    // and 9.27 grey. NaN compares false with everything and must still end as Out.
    const Row rows[] = {
        {"high: a 1", Band::High, 12, 2.4, G},
        {"high: under 2.4", Band::High, 12, 2.39, U},
        {"high: 0.8 undefined", Band::High, 12, 0.8, U},
        {"high: a 0", Band::High, 12, 0.79, O},
        {"high: 5.5", Band::High, 12, 5.5, G},
        {"high: over 5.5", Band::High, 12, 5.51, O},
        {"low: 0.8", Band::Low, 12, 0.8, G},
        {"low: over 0.8", Band::Low, 12, 0.81, U},
        {"low: under 2.4", Band::Low, 12, 2.39, U},
        {"low: a 1", Band::Low, 12, 2.4, O},
        {"low: -0.5", Band::Low, 12, -0.5, G},
        {"low: reversed", Band::Low, 12, -0.51, O},
        {"output 1: 2.4", Band::OutputHigh, 12, 2.4, G},
        {"output 1: under", Band::OutputHigh, 12, 2.39, U},
        {"output 1: weak 0.5", Band::OutputHigh, 12, 0.5, U},
        {"output 1: a 0", Band::OutputHigh, 12, 0.49, O},
        {"output 1: 5.5", Band::OutputHigh, 12, 5.5, G},
        {"output 1: over", Band::OutputHigh, 12, 5.51, O},
        {"output 0: 0.49", Band::OutputLow, 12, 0.49, G},
        {"output 0: 0.5 undefined", Band::OutputLow, 12, 0.5, U},
        {"output 0: under 2.4", Band::OutputLow, 12, 2.39, U},
        {"output 0: a 1", Band::OutputLow, 12, 2.4, O},
        {"output 0: -0.5", Band::OutputLow, 12, -0.5, G},
        {"output 0: reversed", Band::OutputLow, 12, -0.51, O},
        {"open: 0.99", Band::Open, 12, 0.99, G},
        {"open: 1 undefined", Band::Open, 12, 1.0, U},
        {"open: under 0.8 supply", Band::Open, 12, 9.59, U},
        {"open: closed", Band::Open, 12, 9.6, O},
        {"open: -0.5", Band::Open, 12, -0.5, G},
        {"open: reversed", Band::Open, 12, -0.51, O},
        {"closed: 0.8 supply", Band::Closed, 12, 9.6, G},
        {"closed: under", Band::Closed, 12, 9.59, U},
        {"closed: 1 undefined", Band::Closed, 12, 1.0, U},
        {"closed: shorted", Band::Closed, 12, 0.99, O},
        {"closed: 99.9", Band::Closed, 12, 99.9, G},
        {"closed: 100", Band::Closed, 12, 100.0, O},
        {"closed: 11.6 V supply", Band::Closed, 11.6, 9.28, G},
        {"closed: 11.6 V supply, under", Band::Closed, 11.6, 9.27, U},
        {"closed: a 9 V supply", Band::Closed, 9, 8.85, G},
        {"+5 V: 4.75", Band::Logic5V, 12, 4.75, G},
        {"+5 V: under", Band::Logic5V, 12, 4.74, O},
        {"+5 V: 5.25", Band::Logic5V, 12, 5.25, G},
        {"+5 V: over", Band::Logic5V, 12, 5.26, O},
        {"+12 V: 11.4", Band::Supply, 12, 11.4, G},
        {"+12 V: under", Band::Supply, 12, 11.39, O},
        {"+12 V: 12.6", Band::Supply, 12, 12.6, G},
        {"+12 V: over", Band::Supply, 12, 12.61, O},
        {"9 V session: 9 V", Band::Supply, 9, 9.0, G},
        {"9 V session: 12 V", Band::Supply, 9, 12.0, O},
        {"not a number", Band::High, 12, qQNaN(), O},
        {"turns has no volts", Band::Turns, 12, 1.0, O},
        {"continuity has no volts", Band::Continuity, 12, 0.0, O},
    };
    // The row name appears in a failure report and can be given on the command line to run that
    // row alone, so names within a table should stay distinct.
    for (const Row& r : rows)
        QTest::newRow(r.name) << r.band << r.supply << r.volts << r.fit;
}

void TestPoints::edges() {
    QFETCH(Band, band);
    QFETCH(double, supply);
    QFETCH(double, volts);
    QFETCH(Fit, fit);
    // The qualified name is needed because QFETCH has just declared a local variable called fit,
    // which hides the function. The function takes volts before supply, the reverse of the column
    // order; both are doubles, so the compiler would not notice a swap.
    QCOMPARE(board::fit(band, volts, supply), fit);
    // The undefined ranges lie outside the good one, and nothing reaches below reversed probes.
    if (const std::optional<BandEdges> e = band_edges(band, supply)) {
        // Together the four checks demand kReversed <= grey_below <= low < high <= grey_above.
        // Bands for which band_edges returns nothing skip them.
        QVERIFY(e->grey_below >= kReversed);
        // Equality is allowed for a side without a grey range: on +5 V, 4.75 is good and 4.74 is
        // already Out.
        QVERIFY(e->grey_below <= e->low);
        // This one is strict, so a band whose good range shrinks to nothing or turns inside out
        // fails.
        QVERIFY(e->low < e->high);
        QVERIFY(e->high <= e->grey_above);
    }
}

// The texts a person reads are made from the same edges the verdicts use, in Russian and in
// the English of the lines for scripts.
void TestPoints::texts_data() {
    // Plain literals may fill the QString columns because Qt Test decodes them as UTF-8. This file
    // therefore has to stay saved as UTF-8, or the Cyrillic, "≤" and "…" would no longer match.
    QTest::addColumn<Band>("band");
    QTest::addColumn<double>("supply");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("short_text");
    QTest::addColumn<QString>("english");
    QTest::newRow("high") << Band::High << 12.0 << "2,4…5,5 В"
                          << "2,4…5,5 В"
                          << "2.4...5.5 V";
    QTest::newRow("low") << Band::Low << 12.0 << "≤ 0,8 В"
                         << "≤ 0,8 В"
                         << "<= 0.8 V";
    QTest::newRow("output 1") << Band::OutputHigh << 12.0 << "2,4…5,5 В"
                              << "2,4…5,5 В"
                              << "2.4...5.5 V";
    // The sign tells which side the edge belongs to. Here 0.5 V itself is grey and 0.49 V good,
    // hence "<"; on Low 0.8 V itself is still good, hence "≤".
    QTest::newRow("output 0") << Band::OutputLow << 12.0 << "< 0,5 В"
                              << "< 0,5 В"
                              << "< 0.5 V";
    QTest::newRow("open") << Band::Open << 12.0 << "< 1 В"
                          << "< 1 В"
                          << "< 1 V";
    // The long text shows how the limit is derived and the short one gives the result alone. The
    // Russian text prints the supply with one decimal, "12,0", while the English drops the zero.
    QTest::newRow("closed") << Band::Closed << 12.0 << "≥ 9,6 В (0,8 × 12,0 В)"
                            << "≥ 9,6 В"
                            << ">= 9.6 V (0.8 x 12 V)";
    // A limit keeps its second decimal when it has one: 0.8 x 11.6 is 9,28, where 0.8 x 12 gives
    // 9,6.
    QTest::newRow("closed, 11.6 V") << Band::Closed << 11.6 << "≥ 9,28 В (0,8 × 11,6 В)"
                                    << "≥ 9,28 В"
                                    << ">= 9.28 V (0.8 x 11.6 V)";
    QTest::newRow("+5 V") << Band::Logic5V << 12.0 << "4,75…5,25 В"
                          << "4,75…5,25 В"
                          << "4.75...5.25 V";
    // The limits are five percent either side of the supply: 12 x 0.95 = 11.4 and 12 x 1.05 =
    // 12.6.
    QTest::newRow("+12 V") << Band::Supply << 12.0 << "11,4…12,6 В (12,0 В ± 5 %)"
                           << "11,4…12,6 В"
                           << "11.4...12.6 V";
    // This band and the next have no voltage in their texts. The supply is filled in all the same,
    // since a row must supply a value for each column.
    QTest::newRow("ground") << Band::Continuity << 12.0 << "звонится (< 2 Ом)"
                            << "< 2 Ом"
                            << "continuity (< 2 ohm)";
    QTest::newRow("motor") << Band::Turns << 12.0 << "вращается"
                           << "вращается"
                           << "turns";
}

void TestPoints::texts() {
    QFETCH(Band, band);
    QFETCH(double, supply);
    QFETCH(QString, text);
    QFETCH(QString, short_text);
    QFETCH(QString, english);
    // The calls without a language rely on Russian being the default argument; changing that
    // default would fail this line and the next.
    QCOMPARE(QString::fromStdString(expected_text(band, supply)), text);
    QCOMPARE(QString::fromStdString(expected_short(band, supply)), short_text);
    QCOMPARE(QString::fromStdString(expected_text(band, supply, board::Language::English)),
             english);
}

// Every point a step asks for is one of the board's, and a good board after that step's bytes
// shows the band the step expects: the table and the board's logic agree.
void TestPoints::table() {
    // The loop checks just the asks it is given, so a step that lost its points would pass
    // unnoticed. The total at the end catches that.
    int asked = 0;
    for (int step = kFirstStep; step <= kLastStep; ++step) {
        const BoardLogic good = board_at(step);
        for (const Ask& a : step_asks(step)) {
            // The null check comes first because a failed QVERIFY returns from the slot, and the
            // lines below dereference the pointer.
            QVERIFY(a.point);
            // Pointers are compared, not ids: an ask has to refer to the very Node that node()
            // finds, and a copy with the same id fails.
            QVERIFY2(node(a.point->id) == a.point, a.point->id.c_str());
            QVERIFY2(!a.point->name.empty(), a.point->id.c_str());
            ++asked;
            // An empty result means the logic names no band for the point at this step. Such an
            // ask is still counted, only its band is not compared.
            if (const std::optional<Band> now = band_now(good, *a.point))
                QVERIFY2(*now == a.band, qPrintable(QStringLiteral("step %1 %2")
                                                        .arg(step)
                                                        .arg(QString::fromStdString(a.point->id))));
        }
    }
    // 3 + 4 x 4 + 3 x 3 + 3 + 2 + 4 x 6 + 24 + 6: the full walk.
    QCOMPARE(asked, 87);
    // One step past either end gives an empty list, so a caller may ask for a step outside the
    // range.
    QVERIFY(step_asks(kLastStep + 1).empty());
    QVERIFY(step_asks(kFirstStep - 1).empty());
    // Two points never share a place on the drawing.
    for (const Node& a : nodes())
        for (const Node& b : nodes())
            QVERIFY2(&a == &b || !(a.at == b.at), (a.id + " " + b.id).c_str());
}

void TestPoints::decided_points_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("point");
    QTest::addColumn<QString>("band"); // expected_short of the band, or the reason refused
    QTest::newRow("a line low while another is high") << 2 << "LPT:2"
                                                      << "≤ 0,8 В";
    QTest::newRow("a bridge shows here") << 2 << "LPT:4"
                                         << "≤ 0,8 В";
    QTest::newRow("an enable at a coil step") << 3 << "TM5.2:12"
                                              << "≤ 0,8 В";
    // A point that should be closed reads at least 0.8 of the supply. No supply is passed when the
    // text is made, so 9,6 also depends on the default being 12 V.
    QTest::newRow("the spindle at step 3") << 3 << "KT972:EC"
                                           << "≥ 9,6 В";
    QTest::newRow("the spindle at step 0") << 0 << "KT972:B"
                                           << "≤ 0,8 В";
    // "< 0,5 В" is the text of OutputLow, while Low gives "≤ 0,8 В", so this row also proves that
    // the output band was chosen and not the input one.
    QTest::newRow("an output the step holds 0") << 11 << "TM5.3:14"
                                                << "< 0,5 В";
    QTest::newRow("a driver the step closes") << 13 << "VT1:EC"
                                              << "≥ 9,6 В";
    // From here on the rows expect a refusal. The whole sentence is compared, including the steps
    // it sends the person to, so a change in wording or in the step range has to be repeated here.
    QTest::newRow("an output before any latch was written")
        << 3 << "TM5.1:14"
        << "TM5.1:14 at step 3 holds what an earlier step wrote: measure it at steps 10 to 14";
    QTest::newRow("a driver at step 0")
        << 0 << "VT4:EC"
        << "VT4:EC at step 0 holds what an earlier step wrote: measure it at steps 10 to 14";
    QTest::newRow("a line during the jog")
        << 15 << "LPT:5"
        << "step 15 writes no byte: the jog decides what LPT:5 reads";
    QTest::newRow("a motor at step 14") << 14 << "M:Z-"
                                        << "M:Z- is checked with the jog buttons, at step 15";
    QTest::newRow("the ground at step 1") << 1 << "GND"
                                          << "GND is measured at step 0";
}

void TestPoints::decided_points() {
    QFETCH(int, step);
    QFETCH(QString, point);
    QFETCH(QString, band);
    // node() returns a pointer that is dereferenced at once, so each point named in the rows has
    // to be an id the board knows.
    const Decided d = decided(step, *node(point.toStdString()));
    // One column serves both outcomes: with a band its short text is compared, without one the
    // reason. High and OutputHigh share the text "2,4…5,5 В", so a row expecting it could not tell
    // those two apart.
    QCOMPARE(d.band ? QString::fromStdString(expected_short(*d.band))
                    : QString::fromStdString(d.why_not),
             band);
}

// This main creates a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestPoints)
#include "test_points.moc"
