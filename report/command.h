#pragma once

#include <QString>

namespace qor::report {

// test-qor-cnc --report SESSION.json -o OUT.pdf|OUT.html, without a display: writes the
// report, prints a line per finding, then one per reading not as expected, and the summary
// last, in words scripts read (report.h). Returns 0 when
// every reading is as expected, 1 when one is not, 2 when the session cannot be read or the
// report cannot be written.
int report_command(int& argc, char** argv, const QString& session_path, const QString& out_path);

// test-qor-cnc --next SESSION.json, without a display: prints what to measure next (its first
// line "next: step S POINT", "found: PARTS" or "all as expected"), then the reading a good
// board gives there, why, and the hypotheses left. Returns 0, or 2 when the session cannot be
// read.
int next_command(const QString& session_path);

} // namespace qor::report
