/*
 * Turns the timestamps of timer runs into wall times and tick periods, and reports them as table
 * rows. add_run converts one run's stamps into a RunStats, and report_runs sums up several of
 * them. bare_timerfd_run yields stamps in the same form, and idle_cpu measures the process's load
 * while its event loop has nothing to wait for but a timer.
 */
#include "bench/runs.h"

#include "bench/table.h"

#include <QTimer>

#include <algorithm>
#include <sys/resource.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace qor::bench {

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The stamps begin with the 0 of the press, so 202 stamps give 201 periods. The list must not be
// empty.
void add_run(std::vector<RunStats>& out, const std::vector<qint64>& stamps) {
    RunStats s{double(stamps.back()) / 1e6, {}};
    for (std::size_t i = 1; i < stamps.size(); ++i)
        s.periods_ms.push_back(double(stamps[i] - stamps[i - 1]) / 1e6);
    out.push_back(std::move(s));
}

// The wall time is a median over runs, while the periods of all runs are pooled. There must be at
// least one period, since the maximum is dereferenced.
void report_runs(const std::string& what, const std::vector<RunStats>& runs, bool judged) {
    std::vector<double> walls, periods;
    for (const auto& r : runs) {
        walls.push_back(r.wall_ms);
        periods.insert(periods.end(), r.periods_ms.begin(), r.periods_ms.end());
    }
    const double wall = median(walls);
    const double ratio = wall / 201.0;
    const double p99 = percentile(periods, 99);
    row(what + ": 201 ticks, wall", fmt("%.1f ms", wall));
    // 1.02 allows 205.02 ms; unjudged runs pass -1 and stay a reference.
    row(what + ": wall / nominal 201 ms", fmt("%.3f", ratio), judged ? "<= 1.02" : "",
        judged ? ratio <= 1.02 : -1);
    row(what + ": tick period median", fmt("%.3f ms", median(periods)));
    row(what + ": tick period p99", fmt("%.3f ms", p99), judged ? "<= 1.5 ms" : "",
        judged ? p99 <= 1.5 : -1);
    row(what + ": tick period max",
        fmt("%.3f ms", *std::max_element(periods.begin(), periods.end())));
}

double idle_cpu() {
    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();
    const double cpu0 = cpu_seconds();
    QElapsedTimer clock;
    clock.start();
    QEventLoop idle;
    QTimer::singleShot(5000, &idle, &QEventLoop::quit);
    idle.exec();
    // Divided by the time really elapsed, as the timer may fire late: 0.05 s of CPU in 5 s is 1 %.
    return (cpu_seconds() - cpu0) / (double(clock.nsecsElapsed()) / 1e9) * 100.0;
}

// The machine's own floor: 201 ticks of a bare timerfd read in a loop, no event loop, nothing
// else in the way. What the jog rows cannot beat on this machine at this moment.
std::vector<qint64> bare_timerfd_run() {
    const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    itimerspec every_ms{};
    // A zero it_value would leave the timer disarmed, whatever the interval.
    every_ms.it_value.tv_nsec = 1000000;
    every_ms.it_interval.tv_nsec = 1000000;
    timerfd_settime(fd, 0, &every_ms, nullptr);
    std::vector<qint64> stamps;
    QElapsedTimer clock;
    clock.start();
    stamps.push_back(0);
    for (int tick = 0; tick < 201; ++tick) {
        std::uint64_t expirations = 0;
        // Blocks until the next expiry. A late read takes several expiries at once but still
        // counts as one tick, so delays lengthen the run.
        if (read(fd, &expirations, sizeof expirations) != sizeof expirations)
            break;
        stamps.push_back(clock.nsecsElapsed());
    }
    close(fd);
    return stamps;
}

} // namespace qor::bench
