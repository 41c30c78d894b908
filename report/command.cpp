/*
 * Runs the two commands that work without a window: one writes a report and prints its findings,
 * the other prints what to measure next. Both load the session through a BenchSession and turn a
 * SessionError into a message on stderr and the result 2.
 */
#include "report/command.h"

#include "diagnosis/guide.h"
#include "report/report.h"
#include "session/bench_session.h"
#include "session/session_file.h"

#include <QGuiApplication>

#include <cstdio>

namespace qor::report {

int report_command(int& argc, char** argv, const QString& session_path, const QString& out_path) {
    // Drawing and the PDF need a GUI application, but never a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plugin in this constructor, so the variable has to be set before it; a
    // value the user has set is kept.
    QGuiApplication app(argc, argv);
    try {
        // The session as the board window would hold it, opened from the file.
        session::BenchSession bench;
        bench.open(session_path.toStdString());
        const diagnosis::SessionRecord& s = bench.session();
        const diagnosis::Diagnosis& d = bench.diagnosis();
        // Written before anything is printed, so a failed write leaves no findings on the standard
        // output.
        write_report(out_path, s, QDateTime::currentDateTime());
        for (const QString& line : finding_lines(d) + wrong_lines(s, d))
            std::printf("%s\n", qUtf8Printable(line));
        std::printf("%s\n", qUtf8Printable(summary_line(d)));
        return d.expected == d.total() ? 0 : 1;
    } catch (const session::SessionError& e) {
        std::fprintf(stderr, "test-qor-cnc: %s\n", e.what());
        return 2;
    }
}

int next_command(const QString& session_path) {
    try {
        session::BenchSession bench;
        bench.open(session_path.toStdString());
        for (const std::string& line : diagnosis::propose(bench.session()).lines())
            std::printf("%s\n", line.c_str());
        return 0;
    } catch (const session::SessionError& e) {
        std::fprintf(stderr, "test-qor-cnc: %s\n", e.what());
        return 2;
    }
}

} // namespace qor::report
