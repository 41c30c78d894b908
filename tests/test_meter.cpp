// The bench meter through libsigrok: its demo driver, and a fake SCPI meter of our own on
// 127.0.0.1 that answers the scpi-dmm driver and misbehaves on request.

#include "fake_meter.h"
#include "meter/meter.h"
#include "meter/steady.h"

#include <QSignalSpy>
#include <QtTest>

using namespace qor::meter;
using qor::test::FakeMeter;

namespace {

// A demo channel that reads offset volts and nothing else, at 1 kHz.
QString demo(const QString& rest) {
    return QStringLiteral("demo:analog_channels=1:logic_channels=0:samplerate=1000:") + rest;
}

Spec spec_of(const QString& text) {
    return parse_spec(text.toStdString());
}
Spec spec_of(const FakeMeter& fake) {
    return parse_spec(fake.spec());
}

QList<Sample> samples_of(const QSignalSpy& spy) {
    QList<Sample> out;
    for (const QList<QVariant>& args : spy)
        out << args.at(0).value<Sample>();
    return out;
}

// Waits until the spy holds n signals or ms have passed.
bool wait_count(QSignalSpy& spy, int n, int ms) {
    QElapsedTimer t;
    t.start();
    while (spy.count() < n && t.elapsed() < ms)
        spy.wait(qMax(1, int(ms - t.elapsed())));
    return spy.count() >= n;
}

} // namespace

class TestMeter : public QObject {
    Q_OBJECT
private slots:
    void demo_steady_value_is_taken();
    void demo_changing_value_is_not_taken();
    void setup_faults_end_the_trying_data();
    void setup_faults_end_the_trying();
    void scpi_meter_gives_its_digits();
    void scpi_modes_data();
    void scpi_modes();
    void scpi_refused_names_the_connection();
    void scpi_samples_are_thinned();
    void scpi_garbage_and_overloads_dropped_and_counted();
    void scpi_silent_meter_is_told_and_comes_back();
    void scpi_unplugged_meter_comes_back();
};

// A steady value arrives as the meter gives it, at most ten times a second, and the steady
// rule takes it once.
void TestMeter::demo_steady_value_is_taken() {
    Meter meter;
    QSignalSpy connected(&meter, &Meter::connected_to);
    QSignalSpy samples(&meter, &Meter::sample);
    QSignalSpy faults(&meter, &Meter::fault);
    meter.open(spec_of(demo(QStringLiteral("amplitude=0:offset=4.987"))));
    QVERIFY(wait_count(connected, 1, 5000));
    QCOMPARE(connected.at(0).at(0).toString(), QStringLiteral("Demo device"));
    QVERIFY(meter.connected());
    QVERIFY(samples.wait(2000));
    samples.clear();
    QTest::qWait(2000);
    // 1000 samples a second reach the GUI as at most ten.
    QVERIFY2(samples.count() >= 5 && samples.count() <= 21,
             qPrintable(QString::number(samples.count())));
    SteadyReading rule;
    QList<double> taken;
    for (const Sample& s : samples_of(samples)) {
        QVERIFY(is_dc_volts(s));
        QCOMPARE(format_sample(s), std::string("4,9870 В DC"));
        if (const auto v = rule.feed(s.value, s.time))
            taken << *v;
    }
    QCOMPARE(taken.size(), 1);
    QCOMPARE(float(taken.at(0)), 4.987f);
    QVERIFY(faults.isEmpty());
    QCOMPARE(meter.dropped(), 0);
}

void TestMeter::demo_changing_value_is_not_taken() {
    Meter meter;
    QSignalSpy samples(&meter, &Meter::sample);
    meter.open(spec_of(demo(QStringLiteral("pattern=random:amplitude=10:offset=20"))));
    QVERIFY(samples.wait(5000));
    QTest::qWait(2000);
    QVERIFY(samples.count() >= 5);
    SteadyReading rule;
    double low = 1e9, high = -1e9;
    for (const Sample& s : samples_of(samples)) {
        QVERIFY(!rule.feed(s.value, s.time));
        low = std::min(low, s.value);
        high = std::max(high, s.value);
    }
    QVERIFY2(high - low > 1, "the demo's random pattern did not change");
}

void TestMeter::setup_faults_end_the_trying_data() {
    QTest::addColumn<QString>("spec");
    QTest::addColumn<QString>("text");
    QTest::newRow("unknown driver") << "no-such-dmm"
                                    << "libsigrok has no meter driver named 'no-such-dmm'";
    QTest::newRow("unknown option") << "demo:colour=red"
                                    << "the meter driver demo has no option colour";
    QTest::newRow("bad value") << demo(QStringLiteral("offset=five"))
                               << "'five' is not a value for the meter option offset";
    QTest::newRow("a driver that finds its own meter")
        << "demo:conn=/dev/ttyUSB0"
        << "the meter driver demo takes no conn (it finds its meter by itself)";
}

void TestMeter::setup_faults_end_the_trying() {
    QFETCH(QString, spec);
    QFETCH(QString, text);
    Meter meter;
    QSignalSpy faults(&meter, &Meter::fault);
    meter.open(spec_of(spec));
    QVERIFY(faults.wait(5000));
    QCOMPARE(faults.at(0).at(0).value<Fault>(), Fault::Setup);
    QCOMPARE(faults.at(0).at(1).toString(), text);
    QVERIFY(!meter.is_open());
    QTest::qWait(1500); // no second try
    QCOMPARE(faults.count(), 1);
}

void TestMeter::scpi_meter_gives_its_digits() {
    FakeMeter fake;
    fake.set_value(4.987);
    Meter meter;
    QSignalSpy connected(&meter, &Meter::connected_to);
    QSignalSpy samples(&meter, &Meter::sample);
    meter.open(spec_of(fake));
    QVERIFY(wait_count(samples, 3, 5000));
    QCOMPARE(connected.at(0).at(0).toString(), QStringLiteral("Agilent Technologies 34405A"));
    QCOMPARE(connected.at(0).at(1).toString(), QString::fromStdString(fake.conn()));
    const Sample s = samples.at(0).at(0).value<Sample>();
    QCOMPARE(format_sample(s), std::string("4,987 В DC"));
    QVERIFY(is_dc_volts(s));
}

void TestMeter::scpi_modes_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("wrong");
    QTest::newRow("AC volts") << int(FakeMeter::Mode::AcVolts)
                              << "the meter measures AC volts: set it to DC V";
    QTest::newRow("ohms") << int(FakeMeter::Mode::Ohms)
                          << "the meter measures ohms: set it to DC V";
    QTest::newRow("DC amperes") << int(FakeMeter::Mode::DcAmperes)
                                << "the meter measures DC amperes: set it to DC V";
}

// A meter in another mode still gives samples; they say what it measures.
void TestMeter::scpi_modes() {
    QFETCH(int, mode);
    QFETCH(QString, wrong);
    FakeMeter fake;
    fake.set_value(0.5);
    fake.set_mode(FakeMeter::Mode(mode));
    Meter meter;
    QSignalSpy samples(&meter, &Meter::sample);
    meter.open(spec_of(fake));
    QVERIFY(samples.wait(5000));
    const Sample s = samples.at(0).at(0).value<Sample>();
    QVERIFY(!is_dc_volts(s));
    QCOMPARE(QString::fromStdString(wrong_mode(s, "DC V")), wrong);
    QCOMPARE(is_ohms(s), FakeMeter::Mode(mode) == FakeMeter::Mode::Ohms);
}

void TestMeter::scpi_refused_names_the_connection() {
    int port = 0;
    {
        FakeMeter closed; // a port that was free a moment ago and is closed now
        port = closed.port();
    }
    Meter meter;
    QSignalSpy faults(&meter, &Meter::fault);
    meter.open(spec_of(QStringLiteral("scpi-dmm:conn=tcp-raw/127.0.0.1/%1").arg(port)));
    QVERIFY(faults.wait(5000));
    QCOMPARE(faults.at(0).at(0).value<Fault>(), Fault::NoDevice);
    QVERIFY2(faults.at(0).at(1).toString().startsWith(
                 QStringLiteral("no meter answers at tcp-raw/127.0.0.1/%1 (").arg(port)),
             qPrintable(faults.at(0).at(1).toString()));
    QVERIFY(faults.at(0).at(1).toString().contains(QStringLiteral("Connection refused")));
    // It goes on looking.
    QVERIFY(meter.is_open());
    QVERIFY(wait_count(faults, 2, 5000));
}

// The fake answers as fast as the driver asks, a hundred times a second and more; the GUI
// gets the newest at most ten times a second. The meter's thread sends them 100 ms apart;
// on a loaded machine the GUI thread's event loop may take one some ms late and the next on
// time, so the gaps seen here are judged with room for that (unthinned ones are ~10 ms).
void TestMeter::scpi_samples_are_thinned() {
    FakeMeter fake;
    fake.set_values([](int n) { return n; });
    Meter meter;
    QSignalSpy samples(&meter, &Meter::sample);
    QList<qint64> arrived; // ms
    QElapsedTimer clock;
    clock.start();
    connect(&meter, &Meter::sample, this, [&] { arrived << clock.elapsed(); });
    meter.open(spec_of(fake));
    QVERIFY(samples.wait(5000));
    samples.clear();
    arrived.clear();
    const int reads_before = fake.reads();
    QTest::qWait(2000);
    const int reads = fake.reads() - reads_before;
    QVERIFY2(reads > 25, qPrintable(QString::number(reads)));
    QVERIFY2(samples.count() >= 5 && samples.count() <= 21,
             qPrintable(QString::number(samples.count())));
    const QList<Sample> got = samples_of(samples);
    for (int i = 1; i < got.size(); ++i) {
        QVERIFY(got[i].value > got[i - 1].value); // the newest each time
        QVERIFY2(arrived[i] - arrived[i - 1] >= 60,
                 qPrintable(QString::number(arrived[i] - arrived[i - 1])));
    }
}

void TestMeter::scpi_garbage_and_overloads_dropped_and_counted() {
    FakeMeter fake;
    fake.set_value(4.987);
    fake.set_overload_every(3);
    fake.set_garbage_every(10);
    Meter meter;
    QSignalSpy samples(&meter, &Meter::sample);
    QSignalSpy dropped(&meter, &Meter::dropped_changed);
    meter.open(spec_of(fake));
    QVERIFY(wait_count(dropped, 1, 5000));
    QTest::qWait(1500);
    QVERIFY(samples.count() >= 5);
    for (const Sample& s : samples_of(samples))
        QCOMPARE(format_sample(s), std::string("4,987 В DC"));
    QVERIFY(meter.dropped() >= 2);
    QCOMPARE(dropped.last().at(0).toInt(), meter.dropped());
    // A reply that is no number ends libsigrok's stream; the meter is opened again.
    QVERIFY2(fake.connections() >= 2, qPrintable(QString::number(fake.connections())));
}

void TestMeter::scpi_silent_meter_is_told_and_comes_back() {
    FakeMeter fake;
    fake.set_value(1.5);
    Meter meter;
    QSignalSpy samples(&meter, &Meter::sample);
    QSignalSpy faults(&meter, &Meter::fault);
    meter.open(spec_of(fake));
    QVERIFY(samples.wait(5000));
    fake.set_silent(true);
    QElapsedTimer quiet;
    quiet.start();
    QVERIFY(faults.wait(6000));
    QCOMPARE(faults.at(0).at(0).value<Fault>(), Fault::Silent);
    QCOMPARE(faults.at(0).at(1).toString(), QStringLiteral("the meter has not answered for 3 s"));
    QVERIFY2(quiet.elapsed() >= 2500, qPrintable(QString::number(quiet.elapsed())));
    QVERIFY(!meter.connected());
    QTest::qWait(2000);
    QCOMPARE(faults.count(), 1); // told once, not on every try
    samples.clear();
    fake.set_value(2.5);
    fake.set_silent(false);
    // A sample read just before the silence may still be on its way; the new value follows.
    QTRY_VERIFY_WITH_TIMEOUT(!samples.isEmpty() &&
                                 qFuzzyCompare(samples.last().at(0).value<Sample>().value, 2.5),
                             10000);
    QVERIFY(meter.connected());
}

void TestMeter::scpi_unplugged_meter_comes_back() {
    FakeMeter fake;
    fake.set_value(3.3);
    Meter meter;
    QSignalSpy connected(&meter, &Meter::connected_to);
    QSignalSpy samples(&meter, &Meter::sample);
    QSignalSpy faults(&meter, &Meter::fault);
    meter.open(spec_of(fake));
    QVERIFY(samples.wait(5000));
    fake.set_unplugged(true);
    QVERIFY(faults.wait(5000));
    // Lost, not found again, or (on a busy machine, where libsigrok's retries take longer
    // than the silence limit) silent: any of them, never a fault that stops the trying.
    QVERIFY2(faults.at(0).at(0).value<Fault>() != Fault::Setup,
             qPrintable(faults.at(0).at(1).toString()));
    QVERIFY(meter.is_open());
    QVERIFY(!meter.connected());
    samples.clear();
    fake.set_unplugged(false);
    QVERIFY(wait_count(samples, 1, 8000));
    QCOMPARE(connected.count(), 2);
    QVERIFY(meter.connected());
}

QTEST_GUILESS_MAIN(TestMeter)
#include "test_meter.moc"
