// The program's two windows on the simulated board, with sessions kept as the program keeps
// them, driven line by line from standard input: for tests that kill it, start a second copy
// beside it or take its folder away.
//   session_driver [--resume yes|no]
// At start it prints "offered <the last session>" where the program would ask, then "ready".
// Commands, each answered with one line:
//   step N          the main window goes to step N             -> "step N"
//   type ROW TEXT   TEXT typed into the row's entry, then Enter -> "verdict ROW <verdict>"
//   leave ROW TEXT  TEXT typed, then Tab takes the focus away    -> "verdict ROW <verdict>"
//   verdict ROW     -> "verdict ROW <verdict>"
//   ok ROW, bad ROW the row's yes/no button                     -> "verdict ROW <verdict>"
//   new             "Новый сеанс"                               -> "new"
//   note            the window's note on keeping the session    -> "note <text>"
//   readings        -> "readings N"

#include "port/simulated_board.h"
#include "ui/bench_windows.h"
#include "ui/board_view.h"
#include "ui/error_box.h"
#include "ui/tform1.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTableWidget>
#include <QTest>

#include <cstdio>
#include <string>
#include <unistd.h>

using namespace qor;

namespace {

class PrintedSink : public ErrorSink {
public:
    void show_error(const QString& message) override {
        std::printf("error %s\n", qUtf8Printable(message));
        std::fflush(stdout);
    }
};

void say(const QString& line) {
    std::printf("%s\n", qUtf8Printable(QString(line).replace('\n', ' ')));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool resume =
        !(argc > 2 && std::string(argv[1]) == "--resume" && std::string(argv[2]) == "no");

    SimulatedBoard board;
    PrintedSink errors;
    BenchWindows windows(board, &board.boards(), errors);
    BoardView& view = windows.view;
    TForm1& form = windows.form;
    view.resume_last([&](const session::KeptSession& last) {
        say(QStringLiteral("offered ") + QString::fromStdString(session::describe(last)));
        return resume;
    });
    form.show();
    view.show();
    say(QStringLiteral("ready"));

    auto verdict = [&](int row) {
        QTableWidgetItem* item = view.check_list()->item(row, 4);
        say(QStringLiteral("verdict %1 %2").arg(row).arg(item ? item->text() : QString()));
    };
    auto command = [&](const QString& line) {
        const QString word = line.section(' ', 0, 0);
        const QString rest = line.section(' ', 1);
        if (word == QLatin1String("step")) {
            while (form.procedure().step_no() < rest.toInt())
                form.Button2Click();
            while (form.procedure().step_no() > rest.toInt())
                form.Button1Click();
            say(QStringLiteral("step %1").arg(view.step()));
        } else if (word == QLatin1String("type") || word == QLatin1String("leave")) {
            const int row = rest.section(' ', 0, 0).toInt();
            const int step = view.step();
            QLineEdit* entry = view.entry(row);
            entry->setFocus();
            entry->selectAll();
            QTest::keyClicks(entry, rest.section(' ', 1));
            QTest::keyClick(entry, word == QLatin1String("type") ? Qt::Key_Return : Qt::Key_Tab);
            if (view.step() == step) {
                verdict(row);
            } else {
                // Enter on the step's last row went on to the next step: the reading's verdict.
                const diagnosis::Point& point = diagnosis::step_points(step)[std::size_t(row)];
                const diagnosis::Finding* f = view.diagnosis().find(step, point.id());
                say(QStringLiteral("verdict %1 %2")
                        .arg(row)
                        .arg(QString::fromStdString(diagnosis::verdict_text(
                            f ? f->verdict : diagnosis::Verdict::NotMeasured))));
            }
        } else if (word == QLatin1String("verdict")) {
            verdict(rest.toInt());
        } else if (word == QLatin1String("ok") || word == QLatin1String("bad")) {
            const int row = rest.toInt();
            (word == QLatin1String("ok") ? view.as_expected_button(row) : view.not_so_button(row))
                ->click();
            verdict(row);
        } else if (word == QLatin1String("new")) {
            view.new_session_button()->click();
            say(QStringLiteral("new"));
        } else if (word == QLatin1String("note")) {
            say(QStringLiteral("note ") + view.keep_note()->text());
        } else if (word == QLatin1String("readings")) {
            say(QStringLiteral("readings %1").arg(view.session().readings.size()));
        } else {
            say(QStringLiteral("unknown ") + line);
        }
    };
    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buf[4096];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            input.setEnabled(false);
            QApplication::quit();
            return;
        }
        pending.append(buf, std::size_t(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const QString line = QString::fromUtf8(pending.data(), qsizetype(end)).trimmed();
            pending.erase(0, end + 1);
            if (!line.isEmpty())
                command(line);
        }
    });
    return QApplication::exec();
}
