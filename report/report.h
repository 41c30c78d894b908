#pragma once

// A session's report for a customer: what is wrong first, then who and what was checked, the
// board with its points marked, and every measured step's readings. PDF (the drawing in
// vectors), or HTML on request. And the lines --report prints for scripts.

#include "board/marked_board.h"
#include "diagnosis/diagnosis.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace qor::report {

// One thing the readings say is wrong: the parts no reading could tell apart, why, and how
// many readings show it; the fault finder's causes, most likely first.
struct Conclusion {
    std::vector<std::string> parts;
    std::string why;
    int readings = 0;
};
std::vector<Conclusion> conclusions(const diagnosis::Diagnosis& diagnosis);

// One mark per point: its worst verdict over the steps that read it, labelled with its id
// and those steps where not as expected or undefined; the points the steps ask for that no
// step read, as not measured.
std::vector<board::PointMark> board_marks(const diagnosis::Diagnosis& diagnosis);
// The marked board as an image, scale times the drawing's size.
QImage marked_board(const diagnosis::Diagnosis& diagnosis, int scale = 1);

// The report as HTML; board_src is where the document finds the marked board, drawn
// board_width pixels wide (empty: no picture, the PDF paints it itself).
QString report_html(const diagnosis::SessionRecord& session, const diagnosis::Diagnosis& diagnosis,
                    const QDateTime& made, const QString& board_src, int board_width);
QByteArray report_pdf(const diagnosis::SessionRecord& session, const QDateTime& made);
// One file with the picture inside, at four times the drawing's size for print.
QByteArray report_html_file(const diagnosis::SessionRecord& session, const QDateTime& made);

// The lines --report prints, words and values in English for scripts:
//   finding: cable:D2 — провод линии D2 в кабеле: объясняет 4 показания
//   note: port — порт выдает 3,3 В (3,20 В на линиях): ТМ5 читают это как 1, ...
//   step 3 LPT:4: 0.02 V (expected 2.4...5.5 V): suspects port, cable:D2, LPT:4
//   3 of 5 readings as expected
QStringList finding_lines(const diagnosis::Diagnosis& diagnosis);
QStringList wrong_lines(const diagnosis::SessionRecord& session,
                        const diagnosis::Diagnosis& diagnosis);
QString summary_line(const diagnosis::Diagnosis& diagnosis);
// A band and a value as the lines write them: "2.4...5.5 V", "turns", "0.02 V", "ok".
std::string expected_en(board::Band band, double supply);
std::string value_en(const diagnosis::Value& value);

// Writes the report to path, HTML for .html and .htm, else PDF; whole or not at all.
// Throws session::SessionError saying why.
void write_report(const QString& path, const diagnosis::SessionRecord& session,
                  const QDateTime& made);

} // namespace qor::report
