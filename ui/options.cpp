/*
 * Turns the command line into an Options record and acts on nothing itself: texts to print and
 * errors are handed back in the record. The options are described first and added to the parser
 * together with those Qt takes for itself, then the arguments are parsed once and the values are
 * copied and checked from top to bottom. The first check that fails sets error and returns, so the
 * fields after it keep their defaults; a caller has to look at error before using the rest.
 */
#include "ui/options.h"

#include "board/limits.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace qor {

namespace {

// value also decides how the arguments are split: an option with a value name takes the next
// argument. Were it nullptr for style, "-style Fusion" would leave Fusion over as an unexpected
// argument.
struct QtOption {
    const char* name;
    const char* value; // nullptr for a switch
    const char* description;
};

// Options that Qt itself takes from the command line when the application object is made
// (the window system's, the widgets' and the debugger's). They are known here only so that
// they pass; Qt acts on them. --help-all lists them.
constexpr QtOption kQtOptions[] = {
    {"platform", "name[:options]", "The window system plugin: xcb, wayland, offscreen, ..."},
    {"platformpluginpath", "path", "Where to look for window system plugins."},
    {"platformtheme", "theme", "The platform theme."},
    {"plugin", "plugin", "An additional plugin to load; may be given more than once."},
    {"display", "display", "The X display to use (xcb only)."},
    {"qwindowgeometry", "geometry", "The main window's geometry, X11 style: 100x100+50+50."},
    {"qwindowicon", "icon", "The default window icon."},
    {"qwindowtitle", "title", "The first window's title."},
    {"style", "style", "The widget style: Fusion, Windows, ..."},
    {"stylesheet", "file", "A style sheet for the window."},
    {"reverse", nullptr, "Lays the window out from right to left."},
    {"session", "session", "Restores the application from an earlier session."},
    {"widgetcount", nullptr, "Prints at exit how many widgets were left undestroyed."},
    {"qmljsdebugger", "value", "Activates the QML/JS debugger (port:1234[,block])."},
};

} // namespace

// Help and an error can come together: "--help --report s.json" fills text and then fails the
// check for -o. With an unknown option beside it, --help is not recorded at all, as the parsing
// fails first.
Options parse_options(const QStringList& arguments) {
    QCommandLineParser parser;
    // -platform is one option as Qt reads it, not the letters p, l, a, ...
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Step-by-step check of a QOR-cnc stepper controller board on the "
                       "parallel port."));
    // This adds --help-all as well, which is why it can be asked for by name further down.
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption simulate(
        QStringLiteral("simulate"),
        QStringLiteral("Run on the simulated board even where the machine has parallel ports."));
    // The default is a text like any typed value, so it passes the same conversion and range check
    // at the end.
    const QCommandLineOption jog_tick(
        QStringLiteral("jog-tick"),
        QStringLiteral("The jog timer's interval, %1 to %2 ms (default 1). A motor that only "
                       "hums at 1 ms may turn at a slower pace.")
            .arg(board::kJogTickLeast)
            .arg(board::kJogTickMost),
        QStringLiteral("MS"), QStringLiteral("1"));
    const QCommandLineOption board(
        QStringLiteral("board"),
        QStringLiteral("Open the board view beside the main window: the latches, transistors, "
                       "expected meter readings and motors as this program's bytes leave them."));
    const QCommandLineOption report(
        QStringLiteral("report"),
        QStringLiteral("Write the report of a saved session to the file given with -o (PDF, or "
                       "HTML for a name ending in .html), print each reading that is not as "
                       "expected, and end: 0 all as expected, 1 one is not, 2 a bad file. "
                       "Needs no display."),
        QStringLiteral("SESSION.json"));
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("Where --report writes the report."),
                                    QStringLiteral("OUT.pdf|OUT.html"));
    const QCommandLineOption meter(
        QStringLiteral("meter"),
        QStringLiteral("The bench meter, in sigrok's driver syntax: "
                       "DRIVER[:conn=...][:serialcomm=...], e.g. uni-t-ut61e-ser:conn=/dev/ttyUSB0 "
                       "or scpi-dmm:conn=tcp-raw/HOST/5025. Default: the one chosen in the board "
                       "window."),
        QStringLiteral("SPEC"));
    const QCommandLineOption meter_test(
        QStringLiteral("meter-test"),
        QStringLiteral("Print the meter's readings for 3 s or five readings and end: 0 it "
                       "reads DC volts, 2 it is not there, not set to DC V or silent. Needs no "
                       "display."));
    // The help text lists the options in the order they are added, not in the order they are
    // declared.
    parser.addOption(meter);
    parser.addOption(meter_test);
    const QCommandLineOption next(
        QStringLiteral("next"),
        QStringLiteral("Print what to measure next in a saved session: a first line \"next: step "
                       "S POINT\", \"found: PARTS\", \"all as expected\" or \"not as expected: "
                       "step S POINT\" (every point read, and a reading no fault explains), then "
                       "the reading a good board gives there, why, and the hypotheses left. Ends "
                       "with 0, or 2 for a bad file. Needs no display."),
        QStringLiteral("SESSION.json"));
    parser.addOption(next);
    const QCommandLineOption fault(
        QStringLiteral("fault"),
        QStringLiteral("Run on the simulated board with this fault, for training: PART@MODE such "
                       "as VT7@open, +12V@9 (a 9 V supply), bridge:D1-D2; a part alone takes "
                       "its first mode. Implies --simulate; may be given twice for two faults. "
                       "--fault list prints every fault."),
        QStringLiteral("PART[@MODE]"));
    parser.addOption(report);
    parser.addOption(output);
    parser.addOption(simulate);
    parser.addOption(board);
    parser.addOption(jog_tick);
    parser.addOption(fault);
    // Looked up in the raw arguments because the answer is needed before parsing: it decides how
    // the options below are added. Both spellings count, as one dash is read like two.
    const bool help_all = arguments.contains(QStringLiteral("--help-all")) ||
                          arguments.contains(QStringLiteral("-help-all"));
    for (const QtOption& qt : kQtOptions) {
        QCommandLineOption option(QString::fromLatin1(qt.name), QString::fromUtf8(qt.description));
        if (qt.value)
            option.setValueName(QString::fromLatin1(qt.value));
        // Hidden from the list only; the parser still accepts the option and its value.
        if (!help_all)
            option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    Options options;
    // parse() only reports failure, where process() would print the message and end the program
    // itself. On this return everything but error has its default.
    if (!parser.parse(arguments)) {
        options.error = parser.errorText();
        return options;
    }
    // No file or word is taken without an option before it; only the first such argument is named.
    if (!parser.positionalArguments().isEmpty()) {
        options.error = QStringLiteral("Unexpected argument '%1'.")
                            .arg(parser.positionalArguments().constFirst());
        return options;
    }
    options.help = parser.isSet(help) || parser.isSet(QStringLiteral("help-all"));
    options.version = parser.isSet(version);
    if (options.help)
        options.text = parser.helpText();
    else if (options.version)
        options.text = QCoreApplication::applicationName() + QLatin1Char(' ') +
                       QCoreApplication::applicationVersion() + QLatin1Char('\n');
    options.report = parser.value(report);
    options.output = parser.value(output);
    // Compared by isSet(): one without the other fails, both or neither pass. "--report s.json"
    // alone gives true against false and is refused.
    if (parser.isSet(report) != parser.isSet(output)) {
        options.error = QStringLiteral("--report SESSION.json and -o OUT.pdf go together.");
        return options;
    }
    // Handed on as typed; whether it is a valid spec is not checked here.
    options.meter = parser.value(meter);
    options.meter_test = parser.isSet(meter_test);
    for (const QString& f : parser.values(fault)) {
        // "list" ends the work at once, so the checks further down do not run and simulate, board
        // and jog_tick_ms keep their defaults. The lines are appended to text, after the help if
        // that was asked for too.
        if (f == QLatin1String("list")) {
            options.fault_list = true;
            for (const std::string& line : board::fault_list())
                options.text += QString::fromStdString(line) + QLatin1Char('\n');
            return options;
        }
        try {
            // A fault that cannot be parsed is reported before the count is checked, so of three
            // faults with a bad one among them the bad one is named.
            options.faults.push_back(board::parse_fault(f.toStdString()));
        } catch (const board::FaultError& e) {
            // Both texts go in with one arg() call: a "%2" typed inside the fault would otherwise
            // be taken for the second place.
            options.error = QStringLiteral("--fault %1: %2").arg(f, QString::fromUtf8(e.what()));
            return options;
        }
    }
    // Two faults are the most a training board takes; a third is refused, not dropped.
    if (const qsizetype given = parser.values(fault).size(); given > 2) {
        options.error =
            QStringLiteral("--fault may be given at most twice, not %1 times.").arg(given);
        return options;
    }
    options.next = parser.value(next);
    // The emptiness of the values is tested here and below, not isSet(), so an option given with
    // an empty value counts as absent in these two checks.
    if (!options.next.isEmpty() && !options.report.isEmpty()) {
        options.error = QStringLiteral("--next and --report each read a session: give one.");
        return options;
    }
    if (!options.faults.empty() && !(options.report.isEmpty() && options.next.isEmpty())) {
        options.error = QStringLiteral("--fault runs the simulated board; --report and --next "
                                       "read a session that was measured already.");
        return options;
    }
    // Any fault switches the simulated board on, since only that board can have one.
    options.simulate = parser.isSet(simulate) || !options.faults.empty();
    options.board = parser.isSet(board);
    bool ok = false;
    // toInt() sets ok to false for "abc", "1.5" or an empty text, so these get the same message as
    // a number out of range.
    const int tick = parser.value(jog_tick).toInt(&ok);
    if (!ok || !board::jog_tick_allowed(tick)) {
        // The typed text is put in last: a "%2" in it would be replaced if another arg() followed.
        options.error = QStringLiteral("--jog-tick takes a whole number of milliseconds from %1 "
                                       "to %2, not '%3'.")
                            .arg(board::kJogTickLeast)
                            .arg(board::kJogTickMost)
                            .arg(parser.value(jog_tick));
        return options;
    }
    options.jog_tick_ms = tick;
    return options;
}

} // namespace qor
