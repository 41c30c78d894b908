/*
 * Turns a timerfd on the monotonic clock into Qt signals. start_from() arms the descriptor with
 * absolute times, the notifier wakes the event loop, and on_ready() reads the expiration count,
 * emits a single timeout() and adds the surplus to missed_. Only start_from() reads the interval,
 * so a new one takes effect at the next start.
 */
#include "timer/grid_timer.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>
#include <sys/timerfd.h>
#include <unistd.h>
#include <utility>

namespace qor {

GridTimer::GridTimer(QObject* parent) : QObject(parent) {
    fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ < 0)
        throw std::runtime_error(std::string("Cannot create a timer (timerfd_create): ") +
                                 std::strerror(errno));
    // Enabled for good (a disarmed timerfd is never readable): the event loop serves ready
    // notifiers in the order they were enabled, so a timer made first keeps going first.
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &GridTimer::on_ready);
}

GridTimer::~GridTimer() {
    // The notifier goes first, so that it never watches a closed descriptor.
    notifier_.reset();
    ::close(fd_);
}

void GridTimer::setInterval(int msec) {
    interval_ms_ = msec;
}

namespace {

std::int64_t now_ns() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

} // namespace

void GridTimer::start() {
    start_from(now_ns());
}

void GridTimer::start_from(qint64 origin_ns) {
    // An interval of zero or less counts as 1 ms: a zero it_interval would fire only once.
    const std::int64_t step = std::int64_t{interval_ms_ > 0 ? interval_ms_ : 1} * 1000000;
    origin_ns_ = origin_ns;
    // The first tick still due; the kernel would fire every past one at once.
    const std::int64_t now = now_ns();
    std::int64_t first = origin_ns_ + step;
    // With a 10 ms step, origin 0 and now at 35 ms, first goes from 10 to 40. A tick due exactly
    // now is skipped too.
    if (first <= now)
        first += ((now - first) / step + 1) * step;
    itimerspec spec{};
    spec.it_value.tv_sec = first / 1000000000;
    spec.it_value.tv_nsec = first % 1000000000;
    spec.it_interval.tv_sec = step / 1000000000;
    spec.it_interval.tv_nsec = step % 1000000000;
    ::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &spec, nullptr);
    missed_ = 0;
    const bool was_active = std::exchange(active_, true);
    if (!was_active)
        emit running(true);
}

void GridTimer::stop() {
    itimerspec off{};
    ::timerfd_settime(fd_, 0, &off, nullptr);
    std::uint64_t drain = 0;
    while (::read(fd_, &drain, sizeof drain) > 0) {
    }
    const bool was_active = std::exchange(active_, false);
    if (was_active)
        emit running(false);
}

void GridTimer::on_ready() {
    std::uint64_t expirations = 0;
    // A stop or restart clears the count after the notifier has woken; the non-blocking read then
    // fails and no tick is given.
    if (::read(fd_, &expirations, sizeof expirations) != sizeof expirations || !active_)
        return;
    if (expirations > 1)
        missed_ += expirations - 1;
    // Emitted last, so a slot may stop or restart the timer.
    emit timeout();
}

} // namespace qor
