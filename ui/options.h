#pragma once

#include "board/faults.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace qor {

// The command line.
struct Options {
    bool simulate = false;   // the simulated board even where real ports exist
    bool board = false;      // the live board view beside the main window
    QString report;          // a session file to write a report of, without a window
    QString output;          // where that report goes
    QString next;            // a session file to say what to measure next in, without a window
    int jog_tick_ms = 1;     // the jog timer's interval
    QString meter;           // the bench meter, DRIVER[:conn=...][:serialcomm=...]
    bool meter_test = false; // print the meter's readings, without a window
    // --fault: the simulated board's faults, for training; they imply simulate.
    std::vector<board::Fault> faults;
    bool help = false;
    bool version = false;
    bool fault_list = false; // --fault list: text holds one fault a line
    QString error;           // set when the command line is not understood
    QString text;            // what --help, --version or --fault list prints
};

// arguments as main() gets them, the program's name first.
Options parse_options(const QStringList& arguments);

} // namespace qor
