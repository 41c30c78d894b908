#pragma once

// The bench meter for the windows: a thread of its own reads it through libsigrok, opens it
// again by itself when it goes away, and hands its samples over by queued signals, at most
// ten a second. Nothing here waits on the GUI thread.

#include "meter/link.h"
#include "meter/sample.h"
#include "meter/spec.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace qor::meter {

class Meter : public QObject {
    Q_OBJECT
public:
    // Samples further apart than this reach the GUI at once; closer ones are thinned.
    static constexpr std::chrono::milliseconds kThin{100};
    // A meter connected or being found that sends nothing for this long has stopped answering.
    static constexpr std::chrono::milliseconds kSilence{3000};
    // The pause before the next try after a meter was not found or went away.
    static constexpr std::chrono::milliseconds kRetry{1000};

    explicit Meter(QObject* parent = nullptr);
    ~Meter() override;

    // Reads the meter spec names from now on, in place of any other, and keeps trying
    // until close(): a meter not found or lost is looked for again every second. A driver
    // or option libsigrok does not have ends the trying (fault Setup).
    void open(const Spec& spec);
    void close();
    // Asks which meters the meter string's driver finds; the answer comes as scanned(). Closes the
    // meter being read, which could hold the port the scan looks at.
    void scan(const Spec& spec);

    bool is_open() const { return spec_.has_value(); }
    const std::optional<Spec>& spec() const { return spec_; }
    // The meter as it names itself, while it is connected.
    const QString& name() const { return name_; }
    bool connected() const { return connected_; }
    // Samples dropped since open(): overloads, values no meter shows, replies that are no
    // value.
    int dropped() const { return dropped_; }

signals:
    void connected_to(const QString& name, const QString& connection);
    void sample(const qor::meter::Sample& sample);
    // The meter gives no readings, and why; is_open() stays true unless fault is Setup.
    void fault(qor::meter::Fault fault, const QString& text);
    void dropped_changed(int count);
    void scanned(const QStringList& found, const QString& error);

private:
    struct Shared;
    static void flush(Shared& s, Clock::time_point now, bool force);
    void check_silence();
    void on_sample(const Sample& sample);
    void on_connected(const QString& name, const QString& connection);
    void on_fault(Fault fault, const QString& text);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    QTimer watchdog_;
    std::optional<Spec> spec_;
    QString name_;
    bool connected_ = false;
    bool silent_ = false;
    unsigned cut_try_ = 0; // the last try the watchdog cut
    int dropped_ = 0;
};

} // namespace qor::meter

Q_DECLARE_METATYPE(qor::meter::Sample)
Q_DECLARE_METATYPE(qor::meter::Fault)
