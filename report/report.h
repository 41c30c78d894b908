#pragma once

// A session's report: when and with what it was measured, every measured step's points with
// expected, reading and verdict, the suspects of each wrong reading, the summary, and the
// board with the wrong points marked. PDF, or HTML on request.

#include "diagnosis/diagnosis.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>

namespace qor::report {

// The board with every measured point marked: red not as expected (with its id), orange
// undefined, green as expected.
QImage marked_board(const diagnosis::Diagnosis& diagnosis);

// The report as HTML; board_src is where the document finds the marked board, drawn
// board_width pixels wide.
QString report_html(const diagnosis::Session& session, const diagnosis::Diagnosis& diagnosis,
                    const QDateTime& made, const QString& board_src, int board_width);
QByteArray report_pdf(const diagnosis::Session& session, const QDateTime& made);
// One file with the picture inside.
QByteArray report_html_file(const diagnosis::Session& session, const QDateTime& made);

// One line per reading not as expected:
//   step 3 LPT:4: 0,02 В (expected ≥ 2,4 В): suspects port, cable:D2, LPT:4
QStringList wrong_lines(const diagnosis::Session& session, const diagnosis::Diagnosis& diagnosis);

// Writes the report to path, HTML for .html and .htm, else PDF; whole or not at all.
// Throws session::SessionError saying why.
void write_report(const QString& path, const diagnosis::Session& session, const QDateTime& made);

} // namespace qor::report
