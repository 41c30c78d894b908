#include "meter/command.h"

#include "meter/meter.h"
#include "meter/settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

namespace qor::meter {

namespace {

constexpr int kReadings = 5;
constexpr int kSeconds = 3;

int fail(const QString& text) {
    std::fprintf(stderr, "test-qor-cnc: %s\n", qUtf8Printable(text));
    return 2;
}

} // namespace

int meter_test_command(int& argc, char** argv, const QString& given) {
    QCoreApplication app(argc, argv);
    const QString text = given.isEmpty() ? chosen_meter() : given;
    if (text.isEmpty())
        return fail(QStringLiteral("no meter is chosen: give --meter DRIVER[:conn=...] or "
                                   "choose one in the board window"));
    Spec spec;
    try {
        spec = parse_spec(text.toStdString());
    } catch (const MeterError& e) {
        return fail(QString::fromUtf8(e.what()));
    }

    Meter meter;
    int readings = 0;
    int code = -1;
    const auto end = [&](int c, const QString& why = {}) {
        if (code >= 0)
            return;
        code = why.isEmpty() ? c : fail(why);
        if (code == 0 && meter.dropped() > 0)
            std::fprintf(stderr, "test-qor-cnc: %d samples dropped (overloads or no value)\n",
                         meter.dropped());
        meter.close();
        QCoreApplication::exit(code);
    };
    QTimer done;
    done.setSingleShot(true);
    QElapsedTimer since_reading;
    QElapsedTimer running; // since the meter answered
    // After three seconds a meter still reading ends the test well; one that fell silent is
    // left to the meter's watchdog, which calls it silent within three seconds of its last
    // reading.
    QObject::connect(&done, &QTimer::timeout, &app, [&] {
        if (readings > 0 && since_reading.elapsed() < 1000)
            end(0);
    });
    // The three seconds start when the meter answers: finding a serial meter takes a while.
    QObject::connect(&meter, &Meter::connected_to, &app, [&] {
        if (!running.isValid()) {
            running.start();
            done.start(kSeconds * 1000);
        }
    });
    QObject::connect(&meter, &Meter::sample, &app, [&](const Sample& s) {
        if (code >= 0)
            return;
        if (!is_dc_volts(s))
            return end(2, QString::fromStdString(wrong_mode(s, "DC V")));
        std::printf("%s\n", format_sample(s).c_str());
        std::fflush(stdout);
        since_reading.start();
        if (++readings == kReadings || running.elapsed() >= kSeconds * 1000)
            end(0);
    });
    QObject::connect(&meter, &Meter::fault, &app, [&](Fault, const QString& why) {
        // A meter that answered and then went quiet still printed what it read.
        end(2, why);
    });
    meter.open(spec);
    return QCoreApplication::exec();
}

} // namespace qor::meter
