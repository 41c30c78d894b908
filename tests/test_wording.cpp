// The fault finder's words in the board window: parts by their Russian names, suspects until
// the guide has found the fault, the counts with their nouns' right forms.

#include "board/bands.h"
#include "board/part_names.h"
#include "board/simulator.h"
#include "diagnosis/wording.h"

#include <QtTest>

using namespace qor;
using namespace qor::diagnosis;

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

QStringList lines_of(const std::vector<std::string>& lines) {
    QStringList out;
    for (const std::string& l : lines)
        out << q(l);
    return out;
}

// A cause the finder might give: parts no reading tells apart, most likely first.
Cause cause(std::vector<std::string> parts, const char* what, int explains) {
    Cause c;
    c.parts = std::move(parts);
    c.what = what;
    c.explains = explains;
    return c;
}

} // namespace

class TestWording : public QObject {
    Q_OBJECT
private slots:
    void part_names_data();
    void part_names();
    void every_part_the_finder_names_has_a_name();
    void counts_data();
    void counts();
    void suspects_until_found();
    void found_on_a_walked_board();
    void expecting();
};

void TestWording::part_names_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("label");
    QTest::newRow("track") << "track:TM5.3:12"
                           << "дорожка к ножке 12 ТМ5 №3 (track:TM5.3:12)";
    QTest::newRow("transistor") << "VT3"
                                << "транзистор VT3";
    QTest::newRow("resistor") << "R:VT12"
                              << "резистор базы VT12 (R:VT12)";
    QTest::newRow("spindle") << "KT972"
                             << "транзистор КТ972 (KT972)";
    QTest::newRow("cable") << "cable:D7"
                           << "провод D7 в кабеле (cable:D7)";
    QTest::newRow("joint") << "LPT:9"
                           << "контакт 9 разъема LPT (LPT:9)";
    QTest::newRow("latch") << "TM5.2"
                           << "микросхема ТМ5 №2 (TM5.2)";
    QTest::newRow("bridge") << "bridge:D2-D3"
                            << "перемычка между линиями D2 и D3 (bridge:D2-D3)";
    QTest::newRow("phases") << "phases:X"
                            << "порядок фаз мотора X (phases:X)";
    QTest::newRow("supply") << "+12V"
                            << "питание +12 В (+12V)";
    // Ids the board has no such part for stay as they are, and say nothing twice.
    QTest::newRow("no latch 4") << "TM5.4"
                                << "TM5.4";
    QTest::newRow("no VT13") << "VT13"
                             << "VT13";
    QTest::newRow("no pin 0") << "track:TM5.1:0"
                              << "track:TM5.1:0";
    QTest::newRow("no D8") << "bridge:D7-D8"
                           << "bridge:D7-D8";
    QTest::newRow("no axis W") << "motor:W"
                               << "motor:W";
    QTest::newRow("trailing") << "VT3x"
                              << "VT3x";
}

void TestWording::part_names() {
    QFETCH(QString, id);
    QFETCH(QString, label);
    QCOMPARE(q(board::part_label(id.toStdString())), label);
}

// Whatever the finder may send the technician to, the window names in Russian.
void TestWording::every_part_the_finder_names_has_a_name() {
    std::vector<std::string> ids{"address", "simulated", "probes"};
    for (const board::Fault& f : board::fault_catalogue())
        ids.push_back(f.part());
    static const QRegularExpression russian(QStringLiteral("[А-Яа-яЁё]"));
    for (const std::string& id : ids) {
        const QString name = q(board::part_name(id));
        QVERIFY2(name != q(id) && name.contains(russian), qPrintable(q(id) + " -> " + name));
    }
}

// Each text with a count, at the counts whose nouns take different forms.
void TestWording::counts_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("readings");
    QTest::newRow("1") << 1 << "1 из 1 проверки как ожидалось"
                       << "1 показание";
    QTest::newRow("2") << 2 << "1 из 2 проверок как ожидалось"
                       << "2 показания";
    QTest::newRow("5") << 5 << "1 из 5 проверок как ожидалось"
                       << "5 показаний";
    QTest::newRow("11") << 11 << "1 из 11 проверок как ожидалось"
                        << "11 показаний";
    QTest::newRow("21") << 21 << "1 из 21 проверки как ожидалось"
                        << "21 показание";
    QTest::newRow("101") << 101 << "1 из 101 проверки как ожидалось"
                         << "101 показание";
}

void TestWording::counts() {
    QFETCH(int, n);
    QFETCH(QString, summary);
    QFETCH(QString, readings);
    Diagnosis d;
    d.findings.resize(std::size_t(n));
    d.expected = 1;
    QCOMPARE(q(d.summary()), summary);
    QCOMPARE(q(readings_count(n)), readings);
    QCOMPARE(q(cause({"+12V"}, "питание 9,0 В вместо 12 В", n).why()),
             QStringLiteral("питание 9,0 В вместо 12 В: объясняет ") + readings);
}

// Before the guide has found anything every cause is a list of suspects, named in Russian with
// the ids after, under where to measure next; once it has, "Найдено" names the fault first and
// the cause it covers goes.
void TestWording::suspects_until_found() {
    Diagnosis d;
    std::vector<std::string> tracks;
    for (const char* id :
         {"track:TM5.3:12", "track:TM5.3:3", "TM5.3", "LPT:8", "cable:D6", "port", "R:VT9", "VT9",
          "R:VT10", "VT10", "R:VT11", "VT11", "R:VT12", "VT12", "+5V", "+12V", "GND", "motor:Z"})
        tracks.push_back(id);
    d.causes.push_back(cause(tracks, "нет записи в ТМ5 №3", 1));
    d.causes.push_back(cause({"VT3", "R:VT3"}, "VT3 не открывается", 2));
    d.notes.push_back("заметка");

    Proposal next;
    next.kind = Proposal::Kind::Next;
    next.point = find_point(12, "VT3:EC");
    QVERIFY(next.point);
    next.expected = "< 1 В";
    const QStringList before = lines_of(guide_lines(d, &next, "Ctrl+N"));
    QCOMPARE(before,
             (QStringList{
                 "Измерьте дальше: шаг 12, " + q(next.point->name) +
                     " (VT3:EC), ожидается: < 1 В — Ctrl+N",
                 "Подозрения (18): дорожка к ножке 12 ТМ5 №3 (track:TM5.3:12), дорожка к ножке 3 "
                 "ТМ5 №3 (track:TM5.3:3), микросхема ТМ5 №3 (TM5.3), контакт 8 разъема LPT "
                 "(LPT:8), провод D6 в кабеле (cable:D6), и еще 13 — нет записи в ТМ5 №3: "
                 "объясняет 1 показание",
                 "Подозрения (2): транзистор VT3, резистор базы VT3 (R:VT3) — VT3 не "
                 "открывается: объясняет 2 показания",
                 "заметка"}));
    // No answer from the guide yet: the suspects alone.
    QCOMPARE(lines_of(guide_lines(d, nullptr, "Ctrl+N")), before.mid(1, 3));

    Proposal found;
    found.kind = Proposal::Kind::Found;
    found.parts = {"VT3", "R:VT3"};
    found.why = "VT3 не открывается: цоколевка";
    QCOMPARE(lines_of(guide_lines(d, &found, "Ctrl+N")),
             (QStringList{"Найдено: транзистор VT3, резистор базы VT3 (R:VT3) — VT3 не "
                          "открывается: цоколевка",
                          before[1], "заметка"}));
}

// The guide followed on a board whose VT3 never opens: "Найдено" only at the end, suspects
// before it.
void TestWording::found_on_a_walked_board() {
    const GuidedRun run = follow_guide({board::parse_fault("VT3@open")});
    QCOMPARE(run.last.kind, Proposal::Kind::Found);
    const QStringList end = lines_of(guide_lines(diagnose(run.session), &run.last, "Ctrl+N"));
    QVERIFY2(!end.isEmpty() && end[0].startsWith("Найдено: ") && end[0].contains("транзистор VT3"),
             qPrintable(end.join('\n')));
    for (const QString& l : end.mid(1))
        QVERIFY2(!l.contains("VT3"), qPrintable(end.join('\n')));

    // The first reading the guide asked for that came out wrong, alone.
    SessionRecord first;
    for (const Entry& e : run.session.readings) {
        first.set(e);
        const Diagnosis d = diagnose(first);
        if (d.causes.empty())
            continue;
        const Proposal p = propose(first, e.step);
        QCOMPARE(p.kind, Proposal::Kind::Next);
        const QStringList lines = lines_of(guide_lines(d, &p, "Ctrl+N"));
        QVERIFY2(lines.size() > 1 && lines[0].startsWith("Измерьте дальше: ") &&
                     lines[1].startsWith("Подозрения ("),
                 qPrintable(lines.join('\n')));
        for (const QString& l : lines)
            QVERIFY2(!l.startsWith("Найдено"), qPrintable(lines.join('\n')));
        return;
    }
    QFAIL("no reading came out wrong");
}

// "ожидается:" before a state reads as well as before volts.
void TestWording::expecting() {
    QCOMPARE(q(board::expecting(board::expected_text(board::Band::Turns))),
             QStringLiteral("ожидается: вращается"));
    QCOMPARE(q(board::expecting(board::expected_text(board::Band::Continuity))),
             QStringLiteral("ожидается: звонится (< 2 Ом)"));
    QCOMPARE(q(board::expecting(board::expected_text(board::Band::High))),
             QStringLiteral("ожидается: 2,4…5,5 В"));
}

QTEST_GUILESS_MAIN(TestWording)
#include "test_wording.moc"
