#include "diagnosis/hypotheses.h"
#include "meter/command.h"
#include "port/select.h"
#include "procedure/picture_folder.h"
#include "report/command.h"
#include "timer/background.h"
#include "ui/bench_windows.h"
#include "ui/board_view.h"
#include "ui/error_box.h"
#include "ui/icon.h"
#include "ui/meter_panel.h"
#include "ui/options.h"
#include "ui/paths.h"
#include "ui/qt_words.h"
#include "ui/tform1.h"
#include "ui/version.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>
#include <future>

namespace {

QStringList arguments_of(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

// Qt ends the program with a page of text and an abort when it finds no window system.
// While the application object is made, its messages are held back: on success they are
// passed on, on that failure one line says what is wrong and the program exits with 1.
struct StartMessages {
    static inline QtMessageHandler previous = nullptr;
    struct Held {
        QtMsgType type;
        const char* file; // Qt's own static strings
        int line;
        const char* function;
        const char* category;
        QString text;
    };
    static inline QList<Held> held;

    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type != QtFatalMsg) {
            held.append(
                {type, context.file, context.line, context.function, context.category, text});
            return;
        }
        QString why =
            qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                ? QStringLiteral("no display (DISPLAY is not set)")
                : QString();
        for (const Held& h : held)
            if (why.isEmpty() && h.type != QtDebugMsg && h.text.contains(QLatin1String("display")))
                why = h.text.trimmed();
        if (why.isEmpty())
            why = text.section(QLatin1Char('\n'), 0, 0).trimmed();
        std::fprintf(stderr, "test-qor-cnc: cannot open the window: %s\n", qUtf8Printable(why));
        std::fflush(stderr);
        std::_Exit(1);
    }
    static void hold() { previous = qInstallMessageHandler(handler); }
    static void release() {
        qInstallMessageHandler(previous);
        for (const Held& h : held)
            qt_message_output(h.type, QMessageLogContext(h.file, h.line, h.function, h.category),
                              h.text);
        held.clear();
    }
};

} // namespace

int main(int argc, char** argv) {
    qor::share_one_heap();
    QCoreApplication::setApplicationName(QStringLiteral("test-qor-cnc"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(qor::kVersion));
    qor::Options options = qor::parse_options(arguments_of(argc, argv));
    if (!options.error.isEmpty() || options.help || options.version || options.fault_list) {
        // Answered without a window, so that it works without a display too.
        QCoreApplication core(argc, argv);
        options = qor::parse_options(QCoreApplication::arguments());
        if (!options.error.isEmpty()) {
            std::fprintf(stderr, "test-qor-cnc: %s\nTry 'test-qor-cnc --help'.\n",
                         qUtf8Printable(options.error));
            return 2;
        }
        std::fputs(qUtf8Printable(options.text), stdout);
        return 0;
    }
    if (!options.report.isEmpty())
        return qor::report::report_command(argc, argv, options.report, options.output);
    if (!options.next.isEmpty())
        return qor::report::next_command(options.next);
    if (options.meter_test)
        return qor::meter::meter_test_command(argc, argv, options.meter);

    // The fault finder's predictions are worked out once, off the GUI thread, while the window
    // comes up: the first reading given does not wait for them.
    const std::future<void> hypotheses = std::async(std::launch::async, [] {
        qor::diagnosis::Hypotheses::for_supply(qor::board::kDefaultSupply);
    });
    StartMessages::hold();
    QApplication app(argc, argv);
    StartMessages::release();
    qor::install_qt_words(app);
    QApplication::setDesktopFileName(QStringLiteral("test-qor-cnc"));
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(qor::draw_main_icon())));

    // The pictures are read relative to the current folder; one without them moves to ours.
    const qor::PictureFolder pictures = qor::find_picture_folder(
        QDir::currentPath().toStdString(), QApplication::applicationDirPath().toStdString(),
        qor::kDataFromBin, qor::kBuildDir, qor::kSourceDir);
    if (pictures.move)
        QDir::setCurrent(QString::fromStdString(pictures.folder));

    qor::MessageBoxSink errors;
    errors.set_echo(true);
    // What fails before the window stands (no timer, say) is shown, and the program ends.
    try {
        qor::PortChoice port = qor::choose_port_io("/", options.simulate, options.faults);
        const bool simulated = !port.simulated.empty();
        std::fprintf(stderr, "test-qor-cnc: %s%s\n", port.description.c_str(),
                     simulated && !options.board ? " (Ctrl+B or --board shows it)" : "");
        std::fprintf(stderr, "test-qor-cnc: %s\n", qor::describe(pictures).c_str());
        // The board window can be opened from the main window at any time; closed, it only
        // keeps count of the bytes written.
        qor::BenchWindows windows(*port.io, port.boards, errors);
        qor::BoardView& view = windows.view;
        qor::TForm1& form = windows.form;
        form.set_jog_tick(options.jog_tick_ms);
        form.set_simulated(QString::fromStdString(port.simulated));
        QStringList faults;
        for (const qor::board::Fault& f : options.faults)
            faults << QString::fromStdString(f.text());
        const QString fault_text = faults.join(QString::fromLatin1(qor::board::kFaultsSeparator));
        form.set_fault(fault_text);
        // A meter named on the command line is the one chosen from now on.
        if (!options.meter.isEmpty())
            view.meter_panel()->choose(options.meter);
        if (!faults.isEmpty()) {
            // The session names the fault, so that no report of it passes for a real board's.
            qor::session::Context context = view.bench().context();
            context.fault = fault_text.toStdString();
            view.bench().set_context(std::move(context));
        }
        form.set_ports(port.ports);
        errors.set_parent(&form);
        // The last board's session, if it was not closed, goes on when the person says so.
        view.resume_last(
            [&view](const qor::session::KeptSession& last) { return view.ask_resume(last); });
        form.show();
        if (options.board)
            form.BoardAction->trigger();
        return QApplication::exec();
    } catch (const std::exception& e) {
        errors.set_parent(nullptr); // the window, if there was one, is gone
        errors.show_error(QString::fromUtf8(e.what()));
        return 1;
    }
}
