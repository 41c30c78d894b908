#include "ui/options.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace qor {

Options parse_options(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Step-by-step check of a QOR-cnc stepper controller board on the "
                       "parallel port."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption simulate(
        QStringLiteral("simulate"),
        QStringLiteral("Run on the simulated board even where the machine has parallel ports."));
    const QCommandLineOption jog_tick(
        QStringLiteral("jog-tick"),
        QStringLiteral("The jog timer's interval, 1 to 50 ms (default 1). A motor that only "
                       "hums at 1 ms may turn at a slower pace."),
        QStringLiteral("MS"), QStringLiteral("1"));
    const QCommandLineOption board(
        QStringLiteral("board"),
        QStringLiteral("Open the board view beside the main window: the latches, transistors, "
                       "expected meter readings and motors as this program's bytes leave them."));
    parser.addOption(simulate);
    parser.addOption(board);
    parser.addOption(jog_tick);

    Options options;
    if (!parser.parse(arguments)) {
        options.error = parser.errorText();
        return options;
    }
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
    options.simulate = parser.isSet(simulate);
    options.board = parser.isSet(board);
    bool ok = false;
    const int tick = parser.value(jog_tick).toInt(&ok);
    if (!ok || tick < 1 || tick > 50) {
        options.error = QStringLiteral("--jog-tick takes a whole number of milliseconds from 1 "
                                       "to 50, not '%1'.")
                            .arg(parser.value(jog_tick));
        return options;
    }
    options.jog_tick_ms = tick;
    return options;
}

} // namespace qor
