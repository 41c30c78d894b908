#pragma once

// What the bench's rows of timers and windows share: the ticks of a run and their figures, the
// process's CPU, and an error sink that prints.

#include "ui/error_box.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace qor::bench {

// Error boxes printed, not shown: the bench runs unattended.
class SilentSink : public ErrorSink {
public:
    void show_error(const QString& message) override {
        std::fprintf(stderr, "bench: error box: %s\n", qPrintable(message));
    }
};

double cpu_seconds();
// CPU of this process over 5 s of its event loop, after half a second to settle, in % of a core.
double idle_cpu();

// Ticks of one run: timestamps (ns) from the press to the last tick.
template <class Timer>
std::vector<qint64> timed_run(Timer& timer, const std::function<void()>& press,
                              const std::function<bool()>& running) {
    std::vector<qint64> stamps;
    QElapsedTimer clock;
    auto conn =
        QObject::connect(&timer, &Timer::timeout, [&] { stamps.push_back(clock.nsecsElapsed()); });
    clock.start();
    stamps.push_back(0);
    press();
    while (running())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(conn);
    return stamps;
}

struct RunStats {
    double wall_ms;
    std::vector<double> periods_ms;
};

// The machine's own floor: 201 ticks of a bare timerfd read in a loop, no event loop, nothing
// else in the way. What the jog rows cannot beat on this machine at this moment.
std::vector<qint64> bare_timerfd_run();

void add_run(std::vector<RunStats>& out, const std::vector<qint64>& stamps);
void report_runs(const std::string& what, const std::vector<RunStats>& runs, bool judged);

} // namespace qor::bench
