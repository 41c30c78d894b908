#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace qor {

// A periodic timer on an absolute grid: ticks fall at start + k * interval, so a late tick
// does not push the later ones back as a QTimer's rescheduling does. Ticks are delivered by
// the event loop of the thread that owns it, one at a time; ticks missed while the loop was
// busy are dropped, never delivered in a burst. Backed by a Linux timerfd.
class GridTimer : public QObject {
    Q_OBJECT
public:
    explicit GridTimer(QObject* parent = nullptr);
    ~GridTimer() override;

    void setInterval(int msec);
    int interval() const { return interval_ms_; }
    // Starts the grid now; a running timer is restarted on a new grid.
    void start();
    // Starts the grid on the given origin (monotonic ns), so that two timers' ticks keep a
    // fixed phase; an origin in the past counts its ticks from there.
    void start_from(qint64 origin_ns);
    void stop();
    bool isActive() const { return active_; }
    // Ticks that fell due while the loop was busy and were dropped, since the last start.
    quint64 missed() const { return missed_; }
    // Monotonic time (ns) of the grid's origin, changed only by start().
    qint64 origin_ns() const { return origin_ns_; }

signals:
    void timeout();
    // The timer began or ceased to tick (a restart says nothing).
    void running(bool on);

private:
    void on_ready();

    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    int interval_ms_ = 0;
    bool active_ = false;
    quint64 missed_ = 0;
    qint64 origin_ns_ = 0;
};

} // namespace qor
