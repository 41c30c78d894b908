#include "report/report.h"

#include "board/live_view.h"
#include "board/marked_board.h"
#include "session/session_file.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <QUrl>

namespace qor::report {
namespace {

using diagnosis::Diagnosis;
using diagnosis::Finding;
using diagnosis::Point;
using diagnosis::Session;
using diagnosis::Verdict;

QString q(const std::string& s) {
    return QString::fromStdString(s).toHtmlEscaped();
}

// The marks' colours are the board window's.
const QColor& kWrong = board::kNotAsExpected;
const QColor& kGrey = board::kUndefined;
const QColor& kGood = board::kAsExpected;

QColor colour_of(Verdict v) {
    switch (v) {
    case Verdict::Expected:
        return kGood;
    case Verdict::Undefined:
        return kGrey;
    default:
        return kWrong;
    }
}

bool not_expected(Verdict v) {
    return v == Verdict::Wrong || v == Verdict::Undefined;
}

QString when_measured(const Session& s) {
    QStringList times;
    for (const auto& e : s.readings)
        if (!e.time.empty())
            times << QString::fromStdString(e.time);
    if (times.isEmpty())
        return QStringLiteral("не записано");
    times.sort();
    const auto day = [](const QString& t) {
        return QDateTime::fromString(t, Qt::ISODate).toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    };
    return times.size() == 1 ? day(times.first()) : day(times.first()) + " — " + day(times.last());
}

QString port_text(const Session& s) {
    QString port = s.port.empty() ? QStringLiteral("не записан") : q(s.port);
    if (s.simulated.value_or(false))
        port += QStringLiteral(" (плата имитировалась)");
    else if (s.port_found.has_value() && !*s.port_found)
        port += QStringLiteral(" (порта по этому адресу нет)");
    return port;
}

} // namespace

QImage marked_board(const Diagnosis& d) {
    std::vector<board::PointMark> marks;
    // Wrong marks last, so that they lie on top.
    for (int pass = 0; pass < 2; ++pass)
        for (const Finding& f : d.findings)
            if (not_expected(f.verdict) == (pass == 1))
                marks.push_back({f.point->node, colour_of(f.verdict), pass == 1});
    return board::draw_marked(
        marks, QString::fromStdString(d.summary()) +
                   QStringLiteral(". Красным — не так, оранжевым — не определено, зеленым — "
                                  "как ожидалось"));
}

QString report_html(const Session& s, const Diagnosis& d, const QDateTime& made,
                    const QString& board_src, int board_width) {
    QString h;
    h += QStringLiteral("<html><head><meta charset=\"utf-8\"><title>Отчет о проверке "
                        "контроллера QOR-cnc</title><style>"
                        "body { font-family: 'DejaVu Sans', sans-serif; }"
                        "td, th { padding: 2px 6px; vertical-align: top; }"
                        "th { background: #e8e8e8; text-align: left; }"
                        ".wrong { color: %1; font-weight: bold; }"
                        ".grey { color: %2; font-weight: bold; }"
                        ".good { color: %3; }"
                        ".why { color: #404040; }"
                        "</style></head><body>")
             .arg(kWrong.name(), kGrey.name(), kGood.name());
    h += QStringLiteral("<h2>Отчет о проверке контроллера QOR-cnc</h2>");
    h += QStringLiteral("<table>");
    const auto row = [&h](const QString& k, const QString& v) {
        h += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>").arg(k, v);
    };
    row(QStringLiteral("Измерено"), when_measured(s));
    row(QStringLiteral("Отчет составлен"), made.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    row(QStringLiteral("Программа"),
        QStringLiteral("%1 %2").arg(QCoreApplication::applicationName(),
                                    QCoreApplication::applicationVersion()) +
            (s.program.empty() ? QString()
                               : QStringLiteral(" (сессию записала версия %1)").arg(q(s.program))));
    row(QStringLiteral("Порт"), port_text(s));
    row(QStringLiteral("Питание транзисторов"),
        QString::fromStdString(diagnosis::volts(s.supply_volts)) + QStringLiteral(" В"));
    h += QStringLiteral("</table>");
    const bool all_good = d.expected == d.total();
    h += QStringLiteral("<h3 class=\"%1\">%2</h3>")
             .arg(all_good ? QStringLiteral("good") : QStringLiteral("wrong"), q(d.summary()));
    if (d.nothing_right)
        h += QStringLiteral("<p class=\"wrong\">Не так все показания на всех шагах: сначала "
                            "питание платы и кабель.</p>");
    h += QStringLiteral("<p><img src=\"%1\" width=\"%2\"></p>")
             .arg(board_src.toHtmlEscaped())
             .arg(board_width);

    QList<int> unmeasured;
    for (int step = kFirstStep; step <= kLastStep; ++step) {
        // The step's own points, then any other point read at it.
        std::vector<const Point*> rows;
        for (const Point& p : diagnosis::step_points(step))
            rows.push_back(&p);
        for (const Point& p : diagnosis::other_points(step))
            if (d.find(step, p.id()))
                rows.push_back(&p);
        bool any = false;
        for (const Point* p : rows)
            any = any || d.find(step, p->id());
        if (!any) {
            unmeasured << step;
            continue;
        }
        h += QStringLiteral("<h3>Шаг %1</h3><table border=\"1\" cellspacing=\"0\" width=\"100%\">"
                            "<tr><th>Точка</th><th>Где</th><th>Ожидается</th><th>Показание</th>"
                            "<th>Вердикт</th></tr>")
                 .arg(step);
        for (const Point* point : rows) {
            const Point& p = *point;
            const Finding* f = d.find(step, p.id());
            const Verdict v = f ? f->verdict : Verdict::NotMeasured;
            const QString cls = v == Verdict::Expected    ? QStringLiteral("good")
                                : v == Verdict::Undefined ? QStringLiteral("grey")
                                : v == Verdict::Wrong     ? QStringLiteral("wrong")
                                                          : QString();
            h += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td>"
                                "<td class=\"%5\">%6</td></tr>")
                     .arg(q(p.id()), q(p.name), q(diagnosis::expected_text(p, s.supply_volts)),
                          f ? q(diagnosis::value_text(f->value)) : QStringLiteral("—"), cls,
                          q(diagnosis::verdict_text(v)));
            if (f && !f->suspects.empty()) {
                QString list;
                for (const auto& suspect : f->suspects)
                    list += QStringLiteral("<li><b>%1</b> — %2</li>")
                                .arg(q(suspect.part), q(suspect.reason));
                h += QStringLiteral("<tr><td></td><td colspan=\"4\" class=\"why\">Что "
                                    "проверить:<ol>%1</ol></td></tr>")
                         .arg(list);
            }
        }
        h += QStringLiteral("</table>");
    }
    if (!unmeasured.isEmpty()) {
        QStringList steps;
        for (int n : unmeasured)
            steps << QString::number(n);
        h += QStringLiteral("<p>Не измерялись шаги: %1.</p>").arg(steps.join(QStringLiteral(", ")));
    }
    h += QStringLiteral("</body></html>\n");
    return h;
}

QByteArray report_pdf(const Session& s, const QDateTime& made) {
    const Diagnosis d = diagnosis::diagnose(s);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&buffer);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setResolution(150);
        pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        pdf.setTitle(QStringLiteral("Отчет о проверке контроллера QOR-cnc"));
        pdf.setCreator(QCoreApplication::applicationName());
        QTextDocument doc;
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPointSizeF(9);
        doc.setDefaultFont(f);
        doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("board.png")),
                        marked_board(d));
        // The board across the page's width.
        const QSizeF page = pdf.pageLayout().paintRectPixels(pdf.resolution()).size();
        doc.setHtml(report_html(s, d, made, QStringLiteral("board.png"), int(page.width() * 0.95)));
        doc.setPageSize(page);
        doc.print(&pdf);
    }
    return bytes;
}

QByteArray report_html_file(const Session& s, const QDateTime& made) {
    const Diagnosis d = diagnosis::diagnose(s);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    marked_board(d).save(&buffer, "PNG");
    return report_html(s, d, made,
                       QStringLiteral("data:image/png;base64,") +
                           QString::fromLatin1(png.toBase64()),
                       board::kLiveWidth)
        .toUtf8();
}

QStringList wrong_lines(const Session& s, const Diagnosis& d) {
    QStringList out;
    for (const Finding& f : d.findings) {
        if (!not_expected(f.verdict))
            continue;
        QStringList parts;
        for (const auto& suspect : f.suspects)
            parts << QString::fromStdString(suspect.part);
        out << QStringLiteral("step %1 %2: %3 (expected %4): suspects %5")
                   .arg(f.point->step)
                   .arg(QString::fromStdString(f.point->id()),
                        QString::fromStdString(diagnosis::value_text(f.value)),
                        QString::fromStdString(diagnosis::expected_text(*f.point, s.supply_volts)),
                        parts.join(QStringLiteral(", ")));
    }
    return out;
}

void write_report(const QString& path, const Session& session, const QDateTime& made) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool html = suffix == QLatin1String("html") || suffix == QLatin1String("htm");
    session::write_whole(path, html ? report_html_file(session, made) : report_pdf(session, made));
}

} // namespace qor::report
