// The report for a customer: what is wrong before anything else, the head as typed, the board's
// labels clear of each other, the drawing in vectors, the lines for scripts in one language.

#include "board/live_view.h"
#include "board/marks.h"
#include "board/plural.h"
#include "diagnosis/diagnosis.h"
#include "diagnosis/guide.h"
#include "diagnosis/repair.h"
#include "report/report.h"

#include <QRegularExpression>
#include <QtTest>

using namespace qor;
using diagnosis::SessionRecord;
using diagnosis::Value;

namespace {

// Every data line dead at the connector and beyond: the most labels the board gets.
SessionRecord many_wrong() {
    SessionRecord s;
    for (int step = 1; step <= 8; ++step)
        for (const diagnosis::Point& p : diagnosis::step_points(step))
            s.set({step, p.id(), Value::of(0.05), {}});
    for (int step = 10; step <= 14; ++step)
        for (const diagnosis::Point& p : diagnosis::step_points(step))
            s.set({step, p.id(), Value::of(step == 14 ? 4.0 : 1.9), {}});
    for (const diagnosis::Point& p : diagnosis::step_points(kLastStep))
        s.set({kLastStep, p.id(), Value::bad(), {}});
    return s;
}

SessionRecord few_wrong() {
    SessionRecord s;
    s.supply_volts = 11.6;
    s.head = {"ООО «Станок»", "Петров", "свой кабель"};
    s.board = "QOR-0417";
    s.set({1, "LPT:2", Value::of(4.9), {}});
    s.set({3, "LPT:4", Value::of(0.02), {}});
    s.set({3, "TM5.1:5", Value::of(0.03), {}});
    s.set({10, "TM5.1:14", Value::of(0.1), {}});
    s.set({14, "TM5.1:14", Value::of(4.1), {}});
    s.set({15, "M:X+", Value::ok(), {}});
    s.set({15, "M:Y-", Value::bad(), {}});
    return s;
}

bool has_cyrillic(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() >= 0x400 && c.unicode() <= 0x4ff)
            return true;
    return false;
}

} // namespace

class TestReport : public QObject {
    Q_OBJECT
private slots:
    void plurals_data();
    void plurals();
    void unmeasured_steps_data();
    void unmeasured_steps();
    void findings_first_then_head_then_steps();
    void labels_never_cover_each_other_data();
    void labels_never_cover_each_other();
    void a_point_read_twice_shows_its_worst();
    void a_reading_taken_again();
    void a_board_not_walked_whole_says_so();
    void a_repaired_board();
    void the_verdict_data();
    void the_verdict();
    void a_simulated_board_data();
    void a_simulated_board();
    void drawing_in_vectors_in_the_pdf();
    void lines_for_scripts_in_english();
};

void TestReport::plurals_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("words");
    QTest::newRow("1") << 1 << "1 шаг";
    QTest::newRow("3") << 3 << "3 шага";
    QTest::newRow("5") << 5 << "5 шагов";
    QTest::newRow("11") << 11 << "11 шагов";
    QTest::newRow("12") << 12 << "12 шагов";
    QTest::newRow("21") << 21 << "21 шаг";
    QTest::newRow("22") << 22 << "22 шага";
    QTest::newRow("0") << 0 << "0 шагов";
    QTest::newRow("-3") << -3 << "-3 шага";
    QTest::newRow("111") << 111 << "111 шагов";
}

void TestReport::plurals() {
    QFETCH(int, n);
    QFETCH(QString, words);
    QCOMPARE(QString::fromStdString(board::count(n, "шаг", "шага", "шагов")), words);
}

void TestReport::unmeasured_steps_data() {
    QTest::addColumn<int>("left");
    QTest::addColumn<QString>("words");
    QTest::newRow("1") << 1 << "Не измерялся 1 шаг: 15.";
    QTest::newRow("2") << 2 << "Не измерялись 2 шага: 14, 15.";
    QTest::newRow("5") << 5 << "Не измерялись 5 шагов: 11, 12, 13, 14, 15.";
    QTest::newRow("11") << 11 << "Не измерялись 11 шагов: 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15.";
}

// The last steps left without a reading: the verb and the noun agree with their count.
void TestReport::unmeasured_steps() {
    QFETCH(int, left);
    QFETCH(QString, words);
    SessionRecord s;
    for (int step = kFirstStep; step <= kLastStep - left; ++step) {
        const diagnosis::Point& p = diagnosis::step_points(step).front();
        s.set({step,
               p.id(),
               board::yes_no(p.band) ? diagnosis::Value::ok() : diagnosis::Value::of(1.0),
               {}});
    }
    const QString html = report::report_html(
        s, diagnosis::diagnose(s), QDateTime(QDate(2026, 12, 15), QTime(10, 0)), "b.png", 680);
    QVERIFY2(html.contains(words), qPrintable(html.right(300)));
}

// The document reads in the order a customer wants it: what is wrong, then whose board and by
// whom, then the board, then the steps; all of it in Russian, titled as the button says.
void TestReport::findings_first_then_head_then_steps() {
    const SessionRecord s = few_wrong();
    const diagnosis::Diagnosis d = diagnosis::diagnose(s);
    const QString html =
        report::report_html(s, d, QDateTime(QDate(2026, 12, 15), QTime(10, 0)), "b.png", 680);
    const auto at = [&](const QString& what) {
        const int i = html.indexOf(what);
        if (i < 0)
            qWarning() << "missing" << what;
        return i;
    };
    const int findings = at(QStringLiteral("<h3>Что неисправно</h3>"));
    const int first = at(QStringLiteral("<b>port</b>"));
    const int customer = at(QStringLiteral("ООО «Станок»"));
    const int number = at(QStringLiteral("QOR-0417"));
    const int technician = at(QStringLiteral("Петров"));
    const int board = at(QStringLiteral("<img src=\"b.png\""));
    const int step3 = at(QStringLiteral("<h3>Шаг 3</h3>"));
    QVERIFY(findings >= 0 && first > findings && customer > first && number > customer &&
            technician > number && board > technician && step3 > board);
    QVERIFY(html.contains(QStringLiteral("<title>Отчёт о проверке")));
    QVERIFY(!html.contains(QStringLiteral("Отчет")));
    QVERIFY(html.contains(QStringLiteral("Не измерялись 11 шагов: ")));
    // Each finding says how many readings show it.
    QVERIFY2(html.contains(QRegularExpression(QStringLiteral("объясняет \\d+ показани"))),
             qPrintable(html));
    // The verdicts carry their mark's symbol.
    QVERIFY(
        html.contains(QString::fromUtf8(board::mark_style(board::MarkKind::NotAsExpected).symbol) +
                      QStringLiteral("</span> не так")));
}

// A reading taken again shows the latest, the earlier one struck through as replaced, with
// its time; only the latest is judged.
void TestReport::a_reading_taken_again() {
    SessionRecord s;
    s.set({3, "LPT:4", Value::of(0.47), "2026-12-15T10:01:05"});
    s.retake({3, "LPT:4", Value::of(4.7), "2026-12-15T10:02:00"});
    const diagnosis::Diagnosis d = diagnosis::diagnose(s);
    QCOMPARE(d.expected, 1);
    const QString html =
        report::report_html(s, d, QDateTime(QDate(2026, 12, 15), QTime(10, 0)), "b.png", 680);
    QVERIFY2(html.contains(QStringLiteral("4,70 В<br><s>0,47 В</s> перемерено (10:01:05)")),
             qPrintable(html));
}

// A few readings as expected are no passed board: the head says how much was checked before
// anything else.
void TestReport::a_board_not_walked_whole_says_so() {
    SessionRecord s;
    for (int step = kFirstStep; int(s.readings.size()) < 11; ++step)
        for (const diagnosis::Point& p : diagnosis::step_points(step))
            if (int(s.readings.size()) < 11)
                s.set({step, p.id(), Value::bad(), {}});
    const diagnosis::Diagnosis d = diagnosis::diagnose(s);
    const QString html =
        report::report_html(s, d, QDateTime(QDate(2026, 12, 15), QTime(10, 0)), "b.png", 680);
    const int head = html.indexOf(QStringLiteral("<h3>Что неисправно</h3>"));
    const int checked =
        html.indexOf(QStringLiteral("проверено 11 точек из 87: плата целиком не проверена"));
    QVERIFY2(head >= 0 && checked > head, qPrintable(html));
    QVERIFY(checked < html.indexOf(QStringLiteral("<h3>Плата</h3>")));
    QVERIFY(!html.contains(QStringLiteral("Найдено и исправлено")));
}

// A board found faulty, repaired and then walked whole: what was found and repaired, when,
// that it was checked whole after, and the readings before the repair struck through.
void TestReport::a_repaired_board() {
    SessionRecord s = diagnosis::follow_guide({}).session; // every point, as expected
    s.set({12, "VT7:EC", Value::of(11.8), "2026-12-19T16:05:00"});
    diagnosis::record_repair(s, {"VT7", "R:VT7"}, "2026-12-19T16:10:00");
    QVERIFY(!diagnosis::coverage(s).whole());
    // Read again after the repair: what a repaired VT7 reads.
    for (const diagnosis::Entry& e : s.repairs[0].before)
        if (!s.find(e.step, e.point))
            s.set({e.step, e.point, e.step == 12 && e.point == "VT7:EC" ? Value::of(0.1) : e.value,
                   "2026-12-19T16:11:00"});
    QVERIFY(diagnosis::coverage(s).whole());
    const diagnosis::Diagnosis d = diagnosis::diagnose(s);
    const QString html =
        report::report_html(s, d, QDateTime(QDate(2026, 12, 19), QTime(17, 0)), "b.png", 680);
    QVERIFY2(html.contains(QStringLiteral("Найдено и исправлено: VT7, R:VT7 (19.12.2026 16:10); "
                                          "после ремонта проверено 87 из 87 точек.")),
             qPrintable(html));
    QVERIFY(html.contains(QStringLiteral("0,10 В<br><s>11,80 В</s> до ремонта (16:05:00)")));
    QVERIFY(!html.contains(QStringLiteral("плата целиком не проверена")));
}

void TestReport::the_verdict_data() {
    QTest::addColumn<QStringList>("wrong"); // "STEP POINT VALUE" over a board walked whole
    QTest::addColumn<QString>("verdict");   // in the report's head, or empty for none
    QTest::newRow("a good board") << QStringList{} << "Неисправностей не найдено.";
    QTest::newRow("no continuity to the ground, nothing else wrong")
        << QStringList{"0 GND bad"} << "Неисправность не определена";
    QTest::newRow("a driver that never opens")
        << QStringList{"12 VT7:EC 11.8", "15 M:Y+ bad", "15 M:Y- bad"} << "";
}

// The head's verdict: "no faults found" only where every reading is explained; readings not as
// expected that no fault explains leave the fault undetermined, not the board passed.
void TestReport::the_verdict() {
    QFETCH(QStringList, wrong);
    QFETCH(QString, verdict);
    SessionRecord s = diagnosis::follow_guide({}).session; // every point, as expected
    for (const QString& w : wrong) {
        const QStringList f = w.split(' ');
        const diagnosis::Entry e{f[0].toInt(),
                                 f[1].toStdString(),
                                 f[2] == "bad" ? Value::bad() : Value::of(f[2].toDouble()),
                                 {}};
        s.set(e);
        s.retake(e);
    }
    const QString html = report::report_html(
        s, diagnosis::diagnose(s), QDateTime(QDate(2026, 12, 19), QTime(17, 0)), "b.png", 680);
    const QString head = html.section(QStringLiteral("<h3>Что неисправно</h3>"), 1);
    for (const QString& said : {QStringLiteral("Неисправностей не найдено."),
                                QStringLiteral("Неисправность не определена")})
        QVERIFY2(head.contains(said) == (said == verdict), qPrintable(said + "\n" + head));
    QCOMPARE(head.contains(QStringLiteral("<li class=\"finding\">")), verdict.isEmpty());
}

void TestReport::a_simulated_board_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("rows"); // in the report's HTML
    QTest::newRow("--simulate") << ""
                                << QStringList{
                                       "<h3>Что неисправно</h3><p class=\"finding\">Плата "
                                       "имитировалась: настоящая плата не проверялась.</p>"};
    QTest::newRow("one training fault")
        << "+12V@9"
        << QStringList{"Учебная плата: имитация с неисправностью <b>+12V@9</b>, это не отчёт о "
                       "настоящей плате.",
                       "<td>Учебная неисправность</td><td>+12V@9</td>"};
    QTest::newRow("two training faults")
        << "GND@open, +12V@9"
        << QStringList{"Учебная плата: имитация с неисправностями <b>GND@open, +12V@9</b>, это "
                       "не отчёт о настоящей плате.",
                       "<td>Учебные неисправности</td><td>GND@open, +12V@9</td>"};
}

// A simulated board's report says so at its head, in words for the faults it was given, once:
// not again among the suspects of a wrong reading, where it names no part to check.
void TestReport::a_simulated_board() {
    QFETCH(QString, fault);
    QFETCH(QStringList, rows);
    SessionRecord s = few_wrong();
    s.simulated = true;
    s.fault = fault.toStdString();
    const QString html = report::report_html(
        s, diagnosis::diagnose(s), QDateTime(QDate(2026, 12, 19), QTime(17, 0)), "b.png", 680);
    for (const QString& row : rows)
        QVERIFY2(html.contains(row), qPrintable(row + "\n" + html));
    QCOMPARE(html.count(QStringLiteral("имитир")), 1 + int(fault.isEmpty())); // and the port's row
    QVERIFY2(!html.contains(QStringLiteral("<b>simulated</b>")), qPrintable(html));
    QVERIFY(html.contains(QStringLiteral("<li><b>cable:D2</b>"))); // the wrong reading's suspects
}

void TestReport::labels_never_cover_each_other_data() {
    QTest::addColumn<bool>("many");
    QTest::newRow("a few wrong points") << false;
    QTest::newRow("every line dead") << true;
}

// Every wrong point's label on the marked board, none over another, none over a verdict's
// mark, all inside the drawing.
void TestReport::labels_never_cover_each_other() {
    QFETCH(bool, many);
    const diagnosis::Diagnosis d = diagnosis::diagnose(many ? many_wrong() : few_wrong());
    const std::vector<board::PointMark> marks = report::board_marks(d);
    int labelled = 0;
    for (const board::PointMark& m : marks)
        labelled += !m.label.isEmpty();
    QImage art(board::kLiveWidth, board::kSize, QImage::Format_RGB32);
    QPainter p(&art);
    const std::vector<QRect> labels = board::paint_marked(p, marks, QStringLiteral("heading"));
    QCOMPARE(int(labels.size()), labelled);
    QVERIFY(labelled >= (many ? 20 : 4));
    const QRect drawing(0, 44, board::kLiveWidth, board::kSize - 44);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        QVERIFY(drawing.contains(labels[i]));
        for (std::size_t j = i + 1; j < labels.size(); ++j)
            QVERIFY2(!labels[i].intersects(labels[j]),
                     qPrintable(QStringLiteral("%1 and %2").arg(i).arg(j)));
        for (const board::PointMark& m : marks)
            if (m.kind != board::MarkKind::NotMeasured)
                QVERIFY(!labels[i].contains(board::at(*m.node)));
    }
}

// LPT pin 6's latch output read at step 10 (wrong) and step 14 (right): one mark, the wrong
// one, its label naming step 10 only; a point no step read is marked as not measured.
void TestReport::a_point_read_twice_shows_its_worst() {
    SessionRecord s;
    s.set({10, "TM5.1:14", Value::of(0.1), {}});
    s.set({14, "TM5.1:14", Value::of(0.1), {}});
    s.set({11, "TM5.1:13", Value::of(4.2), {}});
    s.set({14, "TM5.1:13", Value::of(1.2), {}});
    const std::vector<board::PointMark> marks = report::board_marks(diagnosis::diagnose(s));
    const auto mark_of = [&](const char* id) -> const board::PointMark* {
        const board::PointMark* found = nullptr;
        for (const board::PointMark& m : marks)
            if (m.node->id == id) {
                if (found)
                    return nullptr; // twice: one mark per point
                found = &m;
            }
        return found;
    };
    QVERIFY(mark_of("TM5.1:14"));
    QCOMPARE(mark_of("TM5.1:14")->kind, board::MarkKind::NotAsExpected);
    QCOMPARE(mark_of("TM5.1:14")->label, QStringLiteral("TM5.1:14 (шаг 10)"));
    QCOMPARE(mark_of("TM5.1:13")->kind, board::MarkKind::Undefined);
    QCOMPARE(mark_of("TM5.1:13")->label, QStringLiteral("TM5.1:13 (шаг 14)"));
    QVERIFY(mark_of("LPT:2"));
    QCOMPARE(mark_of("LPT:2")->kind, board::MarkKind::NotMeasured);
    QVERIFY(mark_of("LPT:2")->label.isEmpty());
}

// The PDF draws the board with lines and glyphs, not a picture: no image in the file.
void TestReport::drawing_in_vectors_in_the_pdf() {
    const QByteArray pdf = report::report_pdf(many_wrong(), QDateTime::currentDateTime());
    QVERIFY(pdf.startsWith("%PDF"));
    QVERIFY(pdf.size() > 10000);
    QVERIFY(!pdf.contains("/Subtype /Image"));
    QVERIFY(!pdf.contains("/Subtype/Image"));
    // The HTML's picture is four times the drawing's size.
    const QByteArray html = report::report_html_file(few_wrong(), QDateTime::currentDateTime());
    const int start = html.indexOf("base64,") + 7;
    const QImage png = QImage::fromData(
        QByteArray::fromBase64(html.mid(start, html.indexOf('"', start) - start)), "PNG");
    QCOMPARE(png.size(), QSize(4 * board::kLiveWidth, 4 * board::kSize));
}

// Machine words and values in English, the findings first, ids as the session has them.
void TestReport::lines_for_scripts_in_english() {
    const SessionRecord s = few_wrong();
    const diagnosis::Diagnosis d = diagnosis::diagnose(s);
    const QStringList wrong = report::wrong_lines(s, d);
    QVERIFY(!wrong.isEmpty());
    for (const QString& line : wrong)
        QVERIFY2(line.startsWith(QStringLiteral("step ")) && !has_cyrillic(line) &&
                     line.contains(QStringLiteral(" (expected ")) &&
                     line.contains(QStringLiteral("): suspects ")),
                 qPrintable(line));
    // The suspects' order is the fault finder's: the finding's parts first.
    const QString lpt4 = wrong.filter(QStringLiteral("step 3 LPT:4: ")).value(0);
    QVERIFY2(lpt4.startsWith(
                 QStringLiteral("step 3 LPT:4: 0.02 V (expected 2.4...5.5 V): suspects port, ")) &&
                 lpt4.contains(QStringLiteral("cable:D2")),
             qPrintable(lpt4));
    QVERIFY2(wrong.join('\n').contains(QStringLiteral("step 15 M:Y-: bad (expected turns)")),
             qPrintable(wrong.join('\n')));
    QCOMPARE(report::summary_line(d), QStringLiteral("2 of 7 readings as expected"));
    const QStringList found = report::finding_lines(d);
    QVERIFY(!found.isEmpty());
    // PARTS, the ids no reading could tell apart, then why and how many readings it explains.
    QVERIFY2(found.first().startsWith(QStringLiteral("finding: port")) &&
                 found.first().contains(QStringLiteral(" — ")) &&
                 found.first().contains(QStringLiteral("объясняет 4 показания")),
             qPrintable(found[0]));
    QCOMPARE(report::expected_en(board::Band::Closed, 12.0), std::string(">= 9.6 V (0.8 x 12 V)"));
    QCOMPARE(report::expected_en(board::Band::OutputLow, 12.0), std::string("< 0.5 V"));
}

QTEST_MAIN(TestReport)
#include "test_report.moc"
