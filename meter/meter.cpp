#include "meter/meter.h"
#include "timer/background.h"

#include <pthread.h>

#include <csignal>

namespace qor::meter {

// What the GUI thread and the meter's thread share; the thread keeps it alive while it runs.
struct Meter::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    Link link;

    // Jobs, newest wins.
    bool quit = false;
    std::optional<Spec> stream;  // the meter to read, until changed
    unsigned generation = 0;     // bumped on every open() and close()
    std::optional<Spec> to_scan; // one scan, then back to waiting

    // Thinning: the newest sample not yet handed over, and when the last one was.
    std::optional<Sample> pending;
    Clock::time_point last_sent{};
    int dropped = 0;
    int dropped_sent = 0;
    // Since when the meter has been silent: the last sample, or the start of a try.
    Clock::time_point active = Clock::now();
    bool trying = false;
    unsigned tries = 0;  // counts the tries, so that one is cut once
    int run_samples = 0; // samples of the current try

    Meter* owner = nullptr; // set before the thread starts
};

namespace {

// Hands f to the meter's own thread. The meter joins this thread before it is gone, and Qt
// drops what was posted to an object deleted since.
template <class F> void post(Meter* owner, F f) {
    QMetaObject::invokeMethod(owner, std::move(f), Qt::QueuedConnection);
}

} // namespace

// Hands the newest sample over when the last one went kThin ago or more (or at once when
// forced), and the count of dropped samples when it changed.
void Meter::flush(Shared& s, Clock::time_point now, bool force) {
    std::optional<Sample> out;
    int dropped = -1;
    {
        const std::lock_guard lock(s.mutex);
        // At the end of a try, a sample the thinning held back is sent only while it is
        // news: after a meter's silence it is not its value any more.
        if (force && s.pending && now - s.pending->time > kThin)
            s.pending.reset();
        if (s.pending && (force || now - s.last_sent >= kThin)) {
            out = std::move(s.pending);
            s.pending.reset();
            s.last_sent = now;
        }
        if (s.dropped != s.dropped_sent)
            dropped = s.dropped_sent = s.dropped;
    }
    if (out)
        post(s.owner, [owner = s.owner, sample = *out] { owner->on_sample(sample); });
    if (dropped >= 0)
        post(s.owner, [owner = s.owner, dropped] {
            owner->dropped_ = dropped;
            emit owner->dropped_changed(dropped);
        });
}

Meter::Meter(QObject* parent) : QObject(parent), shared_(std::make_shared<Shared>()) {
    qRegisterMetaType<Sample>();
    qRegisterMetaType<Fault>();
    shared_->owner = this;
    watchdog_.setInterval(250);
    connect(&watchdog_, &QTimer::timeout, this, &Meter::check_silence);

    thread_ = std::thread([s = shared_] {
        // libsigrok's network transport writes without MSG_NOSIGNAL: a meter that closed its
        // end would end the program. Blocked here, the write fails with EPIPE instead.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        run_in_background(); // a meter gives a few readings a second
        std::unique_lock lock(s->mutex);
        for (;;) {
            s->wake.wait(lock, [&] { return s->quit || s->to_scan || s->stream; });
            if (s->quit)
                return;
            if (s->to_scan) {
                const Spec spec = *s->to_scan;
                s->to_scan.reset();
                lock.unlock();
                QStringList found;
                QString error;
                try {
                    for (const Found& f : s->link.scan(spec))
                        found << QString::fromStdString(f.name + " — " + f.connection);
                } catch (const MeterError& e) {
                    error = QString::fromUtf8(e.what());
                }
                post(s->owner,
                     [owner = s->owner, found, error] { emit owner->scanned(found, error); });
                lock.lock();
                continue;
            }
            const Spec spec = *s->stream;
            const unsigned generation = s->generation;
            s->trying = true;
            ++s->tries;
            s->run_samples = 0;
            s->active = Clock::now();
            lock.unlock();

            Link::Events events;
            events.connected = [&s](const Found& f) {
                {
                    const std::lock_guard l(s->mutex);
                    s->active = Clock::now();
                }
                post(s->owner, [owner = s->owner, name = QString::fromStdString(f.name),
                                conn = QString::fromStdString(f.connection)] {
                    owner->on_connected(name, conn);
                });
            };
            events.sample = [&s](const Sample& sample) {
                bool send = false;
                {
                    const std::lock_guard l(s->mutex);
                    s->pending = sample;
                    s->active = sample.time;
                    ++s->run_samples;
                    send = sample.time - s->last_sent >= kThin;
                }
                if (send)
                    flush(*s, sample.time, false);
            };
            events.dropped = [&s] {
                const std::lock_guard l(s->mutex);
                ++s->dropped;
            };
            events.tick = [&s] { flush(*s, Clock::now(), false); };

            std::optional<MeterError> error;
            try {
                s->link.run(spec, events);
            } catch (const MeterError& e) {
                error = e;
            }
            flush(*s, Clock::now(), true);

            lock.lock();
            s->trying = false;
            if (generation != s->generation || s->quit)
                continue; // closed or replaced: no fault to tell
            // A garbled reply among good ones is one dropped sample: read on at once.
            if (error && error->fault() == Fault::Garbled) {
                ++s->dropped;
                if (s->run_samples > 0)
                    continue;
                error = MeterError(Fault::Lost, "the meter's replies are no readings");
            }
            if (error) {
                post(s->owner,
                     [owner = s->owner, fault = error->fault(),
                      text = QString::fromUtf8(error->what())] { owner->on_fault(fault, text); });
                if (error->fault() == Fault::Setup) {
                    s->stream.reset();
                    continue;
                }
            }
            s->wake.wait_for(lock, kRetry, [&] { return s->quit || generation != s->generation; });
        }
    });
}

Meter::~Meter() {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->quit = true;
    }
    shared_->wake.notify_all();
    shared_->link.stop();
    shared_->link.abort_io();
    thread_.join();
}

void Meter::open(const Spec& spec) {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->stream = spec;
        ++shared_->generation;
        shared_->dropped = shared_->dropped_sent = 0;
        shared_->pending.reset();
    }
    shared_->link.stop();
    shared_->wake.notify_all();
    spec_ = spec;
    name_.clear();
    connected_ = false;
    silent_ = false;
    dropped_ = 0;
    watchdog_.start();
}

void Meter::close() {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->stream.reset();
        ++shared_->generation;
        shared_->pending.reset();
    }
    shared_->link.stop();
    shared_->wake.notify_all();
    spec_.reset();
    name_.clear();
    connected_ = false;
    watchdog_.stop();
}

void Meter::scan(const Spec& spec) {
    close();
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->to_scan = spec;
    }
    shared_->wake.notify_all();
}

void Meter::on_connected(const QString& name, const QString& connection) {
    if (!spec_)
        return;
    name_ = name;
    connected_ = true;
    silent_ = false;
    emit connected_to(name, connection);
}

void Meter::on_sample(const Sample& sample) {
    if (!spec_)
        return;
    silent_ = false;
    emit this->sample(sample);
}

void Meter::on_fault(Fault fault, const QString& text) {
    if (!spec_)
        return;
    connected_ = false;
    if (fault == Fault::Setup) {
        spec_.reset();
        watchdog_.stop();
    }
    // A meter the watchdog already called silent fails its next tries the same way.
    if (silent_ && fault != Fault::Setup)
        return;
    emit this->fault(fault, text);
}

// A meter that stops answering can hold libsigrok's read forever; past the silence limit
// it is told once, and the read is cut so that the meter is opened again.
void Meter::check_silence() {
    Clock::time_point active;
    bool trying = false;
    unsigned tries = 0;
    {
        const std::lock_guard lock(shared_->mutex);
        active = shared_->active;
        trying = shared_->trying;
        tries = shared_->tries;
    }
    if (!trying || Clock::now() - active < kSilence)
        return;
    if (tries != cut_try_) {
        cut_try_ = tries;
        shared_->link.abort_io();
    }
    if (silent_)
        return;
    silent_ = true;
    connected_ = false;
    emit fault(Fault::Silent, QStringLiteral("the meter has not answered for 3 s"));
}

} // namespace qor::meter
