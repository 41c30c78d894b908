/*
 * Turns a session and its diagnosis into a report, as HTML or PDF, and into plain lines for
 * scripts. write_report picks the format by the file name; both formats diagnose the session
 * afresh and are built from the same HTML pieces: a front part with the verdict and the board's
 * details, then the marked board, then the tables of the steps. board_marks reduces the readings
 * to one mark per board node for the picture. The session's free text is escaped by q() on its way
 * into HTML, while the script lines take it as it is.
 */
#include "report/report.h"

#include "board/faults.h"
#include "board/live_view.h"
#include "board/mark_art.h"
#include "board/marked_board.h"
#include "board/plural.h"
#include "diagnosis/repair.h"
#include "session/session_file.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <map>

namespace qor::report {
namespace {

using board::MarkKind;
using diagnosis::Diagnosis;
using diagnosis::Finding;
using diagnosis::Point;
using diagnosis::SessionRecord;
using diagnosis::Verdict;

// With the escaping, a customer name or a note that holds "<" or "&" shows as typed instead of
// being read as markup.
QString q(const std::string& s) {
    return QString::fromStdString(s).toHtmlEscaped();
}

QString u(const char* s) {
    return QString::fromUtf8(s);
}

// The one rule for a reading that counts against the board, shared by the labels on the picture
// and the lines for scripts. A point not measured does not count.
bool not_expected(Verdict v) {
    return v == Verdict::Wrong || v == Verdict::Undefined;
}

QString when_measured(const SessionRecord& s) {
    QStringList times;
    for (const auto& e : s.readings)
        if (!e.time.empty())
            times << QString::fromStdString(e.time);
    if (times.isEmpty())
        return QStringLiteral("не записано");
    // Sorting the ISO strings as text gives time order as long as they share one format and
    // offset. It has to come before the conversion below, since day-first strings would sort by
    // the day of the month.
    times.sort();
    const auto day = [](const QString& t) {
        return QDateTime::fromString(t, Qt::ISODate).toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    };
    return times.size() == 1 ? day(times.first()) : day(times.first()) + " — " + day(times.last());
}

// Both simulated and port_found may be unset in a session, and unset adds no remark. Simulation is
// tested first, so a simulated session is not also reported as having no port at the address.
QString port_text(const SessionRecord& s) {
    QString port = s.port.empty() ? QStringLiteral("не записан") : q(s.port);
    if (s.simulated.value_or(false))
        port += QStringLiteral(" (плата имитировалась)");
    else if (s.port_found.has_value() && !*s.port_found)
        port += QStringLiteral(" (порта по этому адресу нет)");
    return port;
}

// A mark and its words, in the tables and the legend: the symbol in the mark's colour.
QString mark_words(MarkKind kind, const QString& words) {
    // The words go into the HTML as they are, so the caller escapes them where needed; an empty
    // string leaves the symbol alone. One arg call fills all three places, so a percent sign in
    // the words is not taken for a placeholder.
    return QStringLiteral("<span style=\"color: %1; font-weight: bold\">%2</span> %3")
        .arg(board::mark_colour(kind).name(), u(board::mark_style(kind).symbol), words);
}

// "шаг 3" or "шаги 10, 14".
QString steps_words(const std::vector<int>& steps) {
    QStringList n;
    for (int s : steps)
        n << QString::number(s);
    return (steps.size() == 1 ? QStringLiteral("шаг ") : QStringLiteral("шаги ")) +
           n.join(QStringLiteral(", "));
}

// The points of a step as the report lists them: its own, then any other read at it.
std::vector<const Point*> rows_of(int step, const Diagnosis& d) {
    // The pointers outlive this call, so it relies on step_points and other_points handing out
    // references to lasting storage; a list returned by value would leave them dangling.
    std::vector<const Point*> rows;
    for (const Point& p : diagnosis::step_points(step))
        rows.push_back(&p);
    for (const Point& p : diagnosis::other_points(step))
        if (d.find(step, p.id()))
            rows.push_back(&p);
    return rows;
}

const char* const kStyle = "body { font-family: 'DejaVu Sans', sans-serif; }"
                           "td, th { padding: 2px 6px; vertical-align: top; }"
                           "th { background: #e8e8e8; text-align: left; }"
                           ".head td { padding: 1px 8px 1px 0; }"
                           ".why { color: #404040; }"
                           ".finding { font-size: large; }";

// What is wrong and the head: the document's first part.
QString front_html(const SessionRecord& s, const Diagnosis& d, const QDateTime& made) {
    QString h;
    h += QStringLiteral("<h2>Отчёт о проверке контроллера QOR-cnc</h2>");
    // A training board's report can never pass for a real board's.
    if (!s.fault.empty())
        h += QStringLiteral("<p class=\"finding\">Учебная плата: имитация с %1 "
                            "<b>%2</b>, это не отчёт о настоящей плате.</p>")
                 .arg(board::several_faults(s.fault) ? QStringLiteral("неисправностями")
                                                     : QStringLiteral("неисправностью"),
                      q(s.fault));
    h += QStringLiteral("<h3>Что неисправно</h3>");
    // Whatever the verdict below, it is the simulator's, not a board's.
    if (s.fault.empty() && s.simulated.value_or(false))
        h += QStringLiteral("<p class=\"finding\">Плата имитировалась: настоящая плата не "
                            "проверялась.</p>");
    // How much was checked comes first: a few readings as expected are no passed board.
    if (const std::string line = diagnosis::checked_line(s); !line.empty() && d.total() > 0)
        h += QStringLiteral("<p class=\"finding\">%1.</p>").arg(q(line));
    if (const std::string line = diagnosis::repaired_line(s); !line.empty())
        h += QStringLiteral("<p class=\"finding\">%1.</p>").arg(q(line));
    // The order of the tests matters when there is no cause to name. No readings at all is tested
    // first, or an unchecked board would be reported as having no faults. With 5 readings, 2 of
    // them unexplained, the text says that the fault is not determined; only with none unexplained
    // does it say that no faults were found.
    const std::vector<Conclusion> found = conclusions(d);
    if (found.empty()) {
        // Readings not as expected that no fault explains are no passed board either.
        h += d.total() == 0 ? QStringLiteral("<p>Показаний нет: плата не проверялась.</p>")
             : d.unexplained > 0
                 ? QStringLiteral("<p class=\"finding\">%1 Неисправность не определена: показания "
                                  "не как ожидалось, которых ни одна известная неисправность "
                                  "не объясняет (ниже).</p>")
                       .arg(mark_words(MarkKind::NotAsExpected, QString()))
                 : QStringLiteral("<p class=\"finding\">%1 Неисправностей не найдено.</p>")
                       .arg(mark_words(MarkKind::AsExpected, QString()));
    } else {
        h += QStringLiteral("<ol>");
        for (const Conclusion& c : found) {
            QStringList parts;
            for (const std::string& p : c.parts)
                parts << QStringLiteral("<b>%1</b>").arg(q(p));
            h += QStringLiteral("<li class=\"finding\">%1 — %2</li>")
                     .arg(parts.join(QStringLiteral(", ")), q(c.why));
        }
        h += QStringLiteral("</ol>");
    }
    for (const std::string& n : d.notes)
        h += QStringLiteral("<p class=\"why\">%1</p>").arg(q(n));
    if (d.nothing_right)
        h += QStringLiteral("<p>Не так все показания на всех шагах: сначала питание платы и "
                            "кабель.</p>");
    h += QStringLiteral("<p>%1.</p>").arg(q(d.summary()));

    h += QStringLiteral("<h3>Плата</h3><table class=\"head\">");
    const auto row = [&h](const QString& k, const QString& v) {
        h += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>").arg(k, v);
    };
    // Escapes first and turns line breaks into HTML ones after that; the other way round, the
    // inserted tags would be escaped too and show as text. An empty field becomes a dash, so its
    // row stays in the table.
    const auto given = [](const std::string& v) {
        return v.empty() ? QStringLiteral("—") : q(v).replace('\n', QStringLiteral("<br>"));
    };
    row(QStringLiteral("Заказчик"), given(s.head.customer));
    row(QStringLiteral("Плата"), given(s.board));
    row(QStringLiteral("Проверил"), given(s.head.technician));
    row(QStringLiteral("Заметки"), given(s.head.notes));
    row(QStringLiteral("Измерено"), when_measured(s));
    row(QStringLiteral("Отчёт составлен"), made.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    // Two versions can appear here: that of the program making the report and, where the session
    // holds it, that of the program that recorded the readings.
    row(QStringLiteral("Программа"),
        QStringLiteral("%1 %2").arg(QCoreApplication::applicationName(),
                                    QCoreApplication::applicationVersion()) +
            (s.program.empty() ? QString()
                               : QStringLiteral(" (сеанс записала версия %1)").arg(q(s.program))));
    row(QStringLiteral("Порт"), port_text(s));
    if (!s.fault.empty())
        row(board::several_faults(s.fault) ? QStringLiteral("Учебные неисправности")
                                           : QStringLiteral("Учебная неисправность"),
            q(s.fault));
    row(QStringLiteral("Питание транзисторов"),
        QString::fromStdString(diagnosis::volts(s.supply_volts)) + QStringLiteral(" В"));
    h += QStringLiteral("</table>");
    h += QStringLiteral("<h3>Точки на плате</h3><p>");
    QStringList legend;
    for (MarkKind k : board::kAllMarks)
        if (k != MarkKind::MeasureHere)
            legend << mark_words(k, u(board::mark_style(k).name));
    h += legend.join(QStringLiteral(" &nbsp; ")) +
         QStringLiteral(". Точка, измеренная на нескольких шагах, показана по худшему "
                        "показанию; у неверных подписаны шаги.</p>");
    return h;
}

// Every measured step's table, and the steps not measured.
// The readings a later one replaced at a point, each struck through with when it was taken.
QString replaced_html(const SessionRecord& s, int step, const std::string& point) {
    // Empty when nothing was replaced, so the caller appends it to the value without a check. An
    // entry whose time cannot be parsed is still listed, only without the time.
    QString h;
    for (const diagnosis::Entry* e : s.replaced(step, point)) {
        const QDateTime at = QDateTime::fromString(QString::fromStdString(e->time), Qt::ISODate);
        h += QStringLiteral("<br><s>%1</s> перемерено%2")
                 .arg(q(diagnosis::value_text(e->value)),
                      at.isValid() ? at.toString(QStringLiteral(" (HH:mm:ss)")) : QString());
    }
    return h;
}

// The readings a repair set aside at a point, each struck through, "до ремонта".
QString before_repair_html(const SessionRecord& s, int step, const std::string& point) {
    // Goes through all repairs, so a point with readings set aside by two repairs shows both, in
    // the order of the repairs. steps_html also takes an empty result to mean that no repair set
    // aside a reading at this point.
    QString h;
    for (const diagnosis::Repair& r : s.repairs)
        for (const diagnosis::Entry& e : r.before) {
            if (e.step != step || e.point != point)
                continue;
            const QDateTime at = QDateTime::fromString(QString::fromStdString(e.time), Qt::ISODate);
            h += QStringLiteral("<br><s>%1</s> до ремонта%2")
                     .arg(q(diagnosis::value_text(e.value)),
                          at.isValid() ? at.toString(QStringLiteral(" (HH:mm:ss)")) : QString());
        }
    return h;
}

// A step gets a table when at least one of its rows has a current reading or one from before a
// repair. Its own points without either still get a row: a step with three points of its own and a
// single reading prints three rows, two of them with a dash. The remaining steps are collected for
// the closing sentence.
QString steps_html(const SessionRecord& s, const Diagnosis& d) {
    QString h;
    std::vector<int> unmeasured;
    for (int step = kFirstStep; step <= kLastStep; ++step) {
        std::vector<const Point*> rows = rows_of(step, d);
        // Adds the points of other steps that were read here only before a repair. rows_of has
        // already listed those with a current reading, and the find test keeps them from appearing
        // twice.
        for (const Point& p : diagnosis::other_points(step))
            if (!d.find(step, p.id()) && !before_repair_html(s, step, p.id()).isEmpty())
                rows.push_back(&p);
        bool any = false;
        for (const Point* p : rows)
            any = any || d.find(step, p->id()) || !before_repair_html(s, step, p->id()).isEmpty();
        if (!any) {
            unmeasured.push_back(step);
            continue;
        }
        h += QStringLiteral("<h3>Шаг %1</h3><table border=\"1\" cellspacing=\"0\" width=\"100%\">"
                            "<tr><th>Точка</th><th>Где</th><th>Ожидается</th><th>Показание</th>"
                            "<th>Вердикт</th></tr>")
                 .arg(step);
        for (const Point* point : rows) {
            const Point& p = *point;
            // Null where the point has no current reading. The row then keeps its expected value
            // but shows a dash and the verdict NotMeasured, with the readings from before a repair
            // still following the dash.
            const Finding* f = d.find(step, p.id());
            const Verdict v = f ? f->verdict : Verdict::NotMeasured;
            h += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td>"
                                "<td>%5</td></tr>")
                     .arg(q(p.id()), q(p.name), q(diagnosis::expected_text(p, s.supply_volts)),
                          (f ? q(diagnosis::value_text(f->value)) + replaced_html(s, step, p.id())
                             : QStringLiteral("—")) +
                              before_repair_html(s, step, p.id()),
                          mark_words(diagnosis::mark_of(v), q(diagnosis::verdict_text(v))));
            QString list;
            // The conditional yields a temporary vector, a copy of the suspects or an empty one,
            // and the range-for keeps it alive for the whole loop.
            for (const auto& suspect : f ? f->suspects : std::vector<diagnosis::Suspect>{})
                if (suspect.part != "simulated") // the head says so; no part to check on paper
                    list += QStringLiteral("<li><b>%1</b> — %2</li>")
                                .arg(q(suspect.part), q(suspect.reason));
            // Tests the finished list and not the suspects: where "simulated" was the only one,
            // the list is empty and the extra row is left out.
            if (!list.isEmpty())
                h += QStringLiteral("<tr><td></td><td colspan=\"4\" class=\"why\">Что "
                                    "проверить:<ol>%1</ol></td></tr>")
                         .arg(list);
        }
        h += QStringLiteral("</table>");
    }
    if (!unmeasured.empty()) {
        QStringList steps;
        for (int n : unmeasured)
            steps << QString::number(n);
        const long n = long(unmeasured.size());
        // The verb agrees with the count: "Не измерялся 1 шаг", "Не измерялись 2 шага".
        h += QStringLiteral("<p>%1 %2: %3.</p>")
                 .arg(QString::fromUtf8(
                          board::plural_form(n, "Не измерялся", "Не измерялись", "Не измерялись")),
                      QString::fromStdString(board::count(n, "шаг", "шага", "шагов")),
                      steps.join(QStringLiteral(", ")));
    }
    return h;
}

// Style and body are filled in by one arg call. With two chained calls, a "%2" in the first text
// would be replaced by the second.
QString document(const QString& body) {
    return QStringLiteral("<html><head><meta charset=\"utf-8\"><title>Отчёт о проверке "
                          "контроллера QOR-cnc</title><style>%1</style></head><body>%2"
                          "</body></html>\n")
        .arg(QLatin1String(kStyle), body);
}

QString heading_of(const Diagnosis& d) {
    return QString::fromStdString(d.summary());
}

} // namespace

// Both the HTML report and the script lines take their findings from here, so they name the same
// parts and reasons in the order of d.causes.
std::vector<Conclusion> conclusions(const Diagnosis& d) {
    std::vector<Conclusion> out;
    for (const diagnosis::Cause& c : d.causes)
        out.push_back({c.parts, c.why(), c.explains});
    return out;
}

// Gives one mark per node, though a node can be read at several steps. The mark is the worst of
// its readings, and the label names the steps that were not as expected: a node read as expected
// at step 3 but wrong at 10 and 14 is labelled with its id and "(шаги 10, 14)".
std::vector<board::PointMark> board_marks(const Diagnosis& d) {
    struct Seen {
        MarkKind kind = MarkKind::NotMeasured;
        std::vector<int> bad_steps;
    };
    std::map<const board::Node*, Seen> seen;
    // The map is sorted by pointer value, which can differ from run to run. This list keeps the
    // order in which the nodes were first met, so the same diagnosis gives the marks in the same
    // order.
    std::vector<const board::Node*> order;
    const auto note = [&](const board::Node* n) {
        if (seen.try_emplace(n).second)
            order.push_back(n);
        // Stays valid while further nodes are noted, because inserting into a std::map does not
        // move its elements.
        return &seen[n];
    };
    // Enters the points of all steps before looking at the findings, so that a node without a
    // reading still gets its NotMeasured mark.
    for (int step = kFirstStep; step <= kLastStep; ++step)
        for (const Point& p : diagnosis::step_points(step))
            note(p.node);
    for (const Finding& f : d.findings) {
        Seen* s = note(f.point->node);
        s->kind = board::worse(s->kind, diagnosis::mark_of(f.verdict));
        if (not_expected(f.verdict))
            s->bad_steps.push_back(f.point->step);
    }
    std::vector<board::PointMark> marks;
    // The labelled ones last: their marks lie on top.
    for (int pass = 0; pass < 2; ++pass)
        for (const board::Node* n : order) {
            const Seen& s = seen[n];
            const bool labelled = !s.bad_steps.empty();
            // Pass 0 takes the nodes without a label, pass 1 those with one; each node is emitted
            // exactly once.
            if (labelled != (pass == 1))
                continue;
            QString label;
            if (labelled)
                label = QStringLiteral("%1 (%2)").arg(QString::fromStdString(n->id),
                                                      steps_words(s.bad_steps));
            marks.push_back({n, s.kind, label});
        }
    return marks;
}

// The picture carries the diagnosis summary as its heading, the same sentence that the front part
// prints under the verdict.
QImage marked_board(const Diagnosis& d, int scale) {
    return board::draw_marked(board_marks(d), heading_of(d), scale);
}

// An empty board_src leaves the picture out, and the step tables then follow the front part
// directly.
QString report_html(const SessionRecord& s, const Diagnosis& d, const QDateTime& made,
                    const QString& board_src, int board_width) {
    QString picture;
    if (!board_src.isEmpty())
        picture = QStringLiteral("<p><img src=\"%1\" width=\"%2\"></p>")
                      .arg(board_src.toHtmlEscaped())
                      .arg(board_width);
    return document(front_html(s, d, made) + picture + steps_html(s, d));
}

// Paints the whole document into memory with a single painter: the front part, the board drawing,
// then the step tables from a fresh page. Page size, resolution and margins are set before the
// page is measured and the painter starts, since the layout below rests on them.
QByteArray report_pdf(const SessionRecord& s, const QDateTime& made) {
    const Diagnosis d = diagnosis::diagnose(s);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&buffer);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setResolution(300);
    pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    pdf.setTitle(QStringLiteral("Отчёт о проверке контроллера QOR-cnc"));
    pdf.setCreator(QCoreApplication::applicationName());
    // The area inside the margins, in device pixels: 180 by 267 mm at 300 dpi, roughly 2125 by
    // 3154.
    const QSizeF page = pdf.pageLayout().paintRectPixels(pdf.resolution()).size();
    QPainter painter(&pdf);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(9);
    // Each part flows over as many pages as it needs; returns how far down the last page it
    // ended.
    const auto flow = [&](const QString& html, double top) {
        QTextDocument doc;
        doc.setDefaultFont(f);
        // Makes the layout measure its fonts for the PDF's resolution and not the screen's;
        // otherwise the text would come out at the wrong size on the page.
        doc.documentLayout()->setPaintDevice(&pdf);
        doc.setHtml(html);
        // Pages of the layout are as high as the room left below top, and this holds for the later
        // pages too, so the loop can step through the text in equal slices.
        doc.setPageSize(QSizeF(page.width(), page.height() - top));
        const double height = doc.documentLayout()->documentSize().height();
        const int pages = std::max(1, doc.pageCount());
        for (int i = 0; i < pages; ++i) {
            if (i > 0)
                pdf.newPage();
            const double off = i == 0 ? top : 0;
            painter.save();
            // Brings slice i to its place on the page. With a page height of 3000 and a top of
            // 500, slices are 2500 high: slice 0 moves down by 500, and slice 1 moves up by 2500,
            // so it starts at the page's upper edge.
            painter.translate(0, off - i * (page.height() - top));
            doc.drawContents(
                &painter, QRectF(0, i * (page.height() - top), page.width(), page.height() - top));
            painter.restore();
        }
        // What remains after the full slices is the depth used on the last page. In the same
        // example, a text 4000 high takes two pages and ends at 4000 - 2500 = 1500; a text 1000
        // high takes one page and ends at 500 + 1000 = 1500.
        return (pages == 1 ? top : 0) + (height - (pages - 1) * (page.height() - top));
    };
    double y = flow(document(front_html(s, d, made)), 0);
    // The board in vectors, the page's width, on this page where it fits.
    const double scale = page.width() / board::kLiveWidth;
    const double board_height = board::kSize * scale;
    // The drawing is not split across pages. On a page 3154 high, a board 1500 high fits below
    // text ending at 1600, but text ending at 2000 sends it to a new page, as 3500 exceeds the
    // height.
    if (y + board_height > page.height()) {
        pdf.newPage();
        y = 0;
    }
    // The saved state is restored after the drawing; without that, its offset and scale would also
    // apply to the step tables painted next.
    painter.save();
    painter.translate(0, y);
    painter.scale(scale, scale);
    board::paint_marked(painter, board_marks(d), heading_of(d));
    painter.restore();
    pdf.newPage();
    flow(document(steps_html(s, d)), 0);
    // Ends the PDF, which writes its closing part into the buffer. It has to happen before the
    // bytes are returned, or the file would be incomplete.
    painter.end();
    return bytes;
}

// Embeds the board picture in the page as base64 text, so the report is a single file that can be
// moved or sent without a picture beside it.
QByteArray report_html_file(const SessionRecord& s, const QDateTime& made) {
    const Diagnosis d = diagnosis::diagnose(s);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Four times the drawing's size: about 380 dpi where a browser prints it 680 px wide.
    marked_board(d, 4).save(&buffer, "PNG");
    return report_html(s, d, made,
                       QStringLiteral("data:image/png;base64,") +
                           QString::fromLatin1(png.toBase64()),
                       board::kLiveWidth)
        .toUtf8();
}

std::string expected_en(board::Band band, double supply) {
    return board::expected_text(band, supply, board::Language::English);
}

// Volts leave the switch and are formatted below it with two decimals, so 4.987 and 4.99 read the
// same.
std::string value_en(const diagnosis::Value& v) {
    switch (v.kind) {
    case diagnosis::Value::Kind::Ok:
        return "ok";
    case diagnosis::Value::Kind::Bad:
        return "bad";
    case diagnosis::Value::Kind::Volts:
        break;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f V", v.volts);
    return buf;
}

// Plain text, so nothing is escaped here. The notes come after the findings, each under its own
// prefix, which lets a script tell the two apart.
QStringList finding_lines(const Diagnosis& d) {
    QStringList out;
    for (const Conclusion& c : conclusions(d)) {
        QStringList parts;
        for (const std::string& p : c.parts)
            parts << QString::fromStdString(p);
        out << QStringLiteral("finding: %1 — %2")
                   .arg(parts.join(QStringLiteral(", ")), QString::fromStdString(c.why));
    }
    for (const std::string& n : d.notes)
        out << QStringLiteral("note: ") + QString::fromStdString(n);
    return out;
}

// Keeps the order of d.findings and skips readings as expected. A reading without suspects still
// gets its line, with nothing after the word "suspects".
QStringList wrong_lines(const SessionRecord& s, const Diagnosis& d) {
    QStringList out;
    for (const Finding& f : d.findings) {
        if (!not_expected(f.verdict))
            continue;
        QStringList parts;
        for (const auto& suspect : f.suspects)
            parts << QString::fromStdString(suspect.part);
        // The first call fills in the step number, which leaves %2 to %5 for the second call to
        // fill together; text from the session can therefore not be mistaken for a placeholder.
        out << QStringLiteral("step %1 %2: %3 (expected %4): suspects %5")
                   .arg(f.point->step)
                   .arg(QString::fromStdString(f.point->id()),
                        QString::fromStdString(value_en(f.value)),
                        QString::fromStdString(expected_en(f.point->band, s.supply_volts)),
                        parts.join(QStringLiteral(", ")));
    }
    return out;
}

QString summary_line(const Diagnosis& d) {
    return QStringLiteral("%1 of %2 readings as expected").arg(d.expected).arg(d.total());
}

// The suffix is what follows the last dot, in either case: "a.HTML" and "a.htm" give HTML, while
// "a.html.pdf", an unknown suffix or none gives PDF. The report is complete in memory before
// write_whole is called, so the file is not touched while it is being drawn.
void write_report(const QString& path, const SessionRecord& session, const QDateTime& made) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool html = suffix == QLatin1String("html") || suffix == QLatin1String("htm");
    session::write_whole(path, html ? report_html_file(session, made) : report_pdf(session, made));
}

} // namespace qor::report
