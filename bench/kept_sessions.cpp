#include "bench/kept_sessions.h"

#include "bench/table.h"
#include "board/simulator.h"
#include "diagnosis/step_points.h"
#include "port/simulated_board.h"
#include "session/keeper.h"
#include "session/session_file.h"
#include "ui/bench_windows.h"
#include "ui/board_view.h"
#include "ui/error_box.h"
#include "ui/session_list.h"
#include "ui/tform1.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace qor::bench {
namespace {

constexpr int kYearOfBoards = 5000;

class PrintedSink : public ErrorSink {
public:
    void show_error(const QString& message) override {
        std::fprintf(stderr, "bench: error box: %s\n", qPrintable(message));
    }
};

// Every point of the sixteen steps read as a good board reads them, as a whole walk leaves it.
diagnosis::SessionRecord whole_walk() {
    board::Simulator sim;
    diagnosis::SessionRecord s;
    s.port = "888";
    s.simulated = true;
    for (int step = kFirstStep; step <= kLastStep; ++step) {
        sim.enter(step);
        for (const diagnosis::Point& p : diagnosis::step_points(step)) {
            const diagnosis::Value v = sim.read(p.id());
            s.set({step, p.id(), v, "2026-01-05T10:00:00"});
        }
    }
    return s;
}

// n boards' sessions, one every hour from the new year on, every one closed for the next
// board: the start looks at each of them for one to go on with.
void fill(const QString& folder, int n) {
    QDir().mkpath(folder);
    diagnosis::SessionRecord s = whole_walk();
    const QDateTime first(QDate(2026, 1, 5), QTime(8, 0));
    for (int i = 0; i < n; ++i) {
        s.started = first.addSecs(3600LL * i).toString(Qt::ISODate).toStdString();
        s.board = "QOR-" + std::to_string(1000 + i);
        s.closed = true;
        session::save_session(
            QDir(folder).filePath(QString::fromStdString(session::Keeper::file_name(s.started))),
            s);
    }
}

// From "Открыть…" pressed to its list standing, ready for a choice.
double open_list_ms(const QString& folder) {
    session::Keeper keeper(folder.toStdString());
    SimulatedBoard board;
    BoardView view(board.boards(), false);
    view.keep_with(keeper);
    view.show();
    QElapsedTimer clock;
    double shown = -1;
    int listed = 0;
    view.set_kept_chooser([&](const std::vector<session::KeptSession>& kept) {
        listed = int(kept.size());
        // Runs once the list's own event loop does: the list stands.
        QTimer::singleShot(0, [&] {
            shown = double(clock.nsecsElapsed()) / 1e6;
            if (QWidget* list = QApplication::activeModalWidget())
                list->close();
        });
        return choose_kept_session(&view, kept, {}, BoardView::other_file());
    });
    clock.start();
    view.open_button()->click();
    if (listed != kYearOfBoards)
        std::fprintf(stderr, "bench: the list showed %d sessions\n", listed);
    return shown;
}

// Starts of the program's windows in fresh processes on the folder in data.
std::vector<double> starts(const char* program, const QString& data, int times) {
    std::vector<double> out;
    for (int rep = 0; rep < times; ++rep) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        child.start(QString::fromLocal8Bit(program), {QStringLiteral("--child-kept")});
        double ready = -1;
        while (ready < 0 && child.waitForReadyRead(30000))
            while (child.canReadLine())
                if (child.readLine().startsWith("ready"))
                    ready = double(clock.nsecsElapsed()) / 1e6;
        child.waitForFinished(30000);
        out.push_back(ready);
    }
    return out;
}

} // namespace

int kept_sessions_child(int argc, char** argv) {
    QApplication app(argc, argv);
    // As the program's start: the keeper, both windows, the last session offered and gone on
    // with, the main window shown.
    SimulatedBoard board;
    PrintedSink errors;
    BenchWindows windows(board, &board.boards(), errors);
    BoardView& view = windows.view;
    TForm1& form = windows.form;
    view.resume_last([](const session::KeptSession&) { return true; });
    form.show();
    QCoreApplication::processEvents();
    std::printf("ready\n");
    std::fflush(stdout);
    return 0;
}

void kept_session_rows(const char* program) {
    QTemporaryDir data;
    const QString folder = data.filePath(QStringLiteral("test-qor-cnc/sessions"));
    QElapsedTimer made;
    made.start();
    fill(folder, kYearOfBoards);
    const double made_s = double(made.nsecsElapsed()) / 1e9;
    qint64 bytes = 0;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
    for (const QFileInfo& f : files)
        bytes += f.size();
    row("kept sessions: a year of boards, files (whole walks, all closed)",
        fmt("%.0f", double(files.size())) + fmt(", %.1f MiB", double(bytes) / 1048576) +
            fmt(", written in %.1f s", made_s));
    std::vector<double> lists;
    for (int rep = 0; rep < 5; ++rep)
        lists.push_back(open_list_ms(folder));
    const double list_ms = median(lists);
    row("\"Открыть…\" with 5 000 kept sessions: list shown, median", fmt("%.0f ms", list_ms),
        "<= 500 ms", list_ms >= 0 && list_ms <= 500);
    QTemporaryDir empty;
    const double bare = median(starts(program, empty.path(), 5));
    row("start-up, both windows and the keeper, no kept session (reference)", fmt("%.0f ms", bare));
    const double kept = median(starts(program, data.path(), 5));
    row("start-up, both windows and the keeper, 5 000 kept sessions", fmt("%.0f ms", kept),
        "<= 500 ms", kept >= 0 && kept <= 500);
}

} // namespace qor::bench
