#pragma once

#include <QString>
#include <QStringList>

namespace qor {

// The command line.
struct Options {
    bool simulate = false;   // the simulated board even where real ports exist
    bool board = false;      // the live board view beside the main window
    QString report;          // a session file to write a report of, without a window
    QString output;          // where that report goes
    int jog_tick_ms = 1;     // the jog timer's interval
    QString meter;           // the bench meter, DRIVER[:conn=...][:serialcomm=...]
    bool meter_test = false; // print the meter's readings, without a window
    bool help = false;
    bool version = false;
    QString error; // set when the command line is not understood
    QString text;  // what --help or --version prints
};

// arguments as main() gets them, the program's name first.
Options parse_options(const QStringList& arguments);

} // namespace qor
