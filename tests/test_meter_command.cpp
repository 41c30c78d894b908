// test-qor-cnc --meter-test as a process without a display, against libsigrok's demo driver
// and a fake SCPI meter on 127.0.0.1.

#include "fake_meter.h"
#include "ordinary_user.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <grp.h>
#include <unistd.h>

using qor::test::FakeMeter;

namespace {

// What one run of the program left behind. The code stays -1 when the program was killed for
// taking too long or ended by a crash, so a check against 0 or 2 then fails.
struct Run {
    int code = -1;
    QStringList out; // lines
    QString err;
    qint64 ms = 0;
};

// The program with a settings folder of its own (config: the chosen meter's line, if any).
Run run(const QStringList& args, const QString& chosen = {},
        const QString& program = QStringLiteral(QOR_PROGRAM)) {
    // The folder lives until run() returns, after the process has ended, and is then removed. No
    // run sees a meter chosen in an earlier one.
    QTemporaryDir config;
    if (!chosen.isEmpty()) {
        QDir(config.path()).mkpath(QStringLiteral("test-qor-cnc"));
        QFile f(config.filePath(QStringLiteral("test-qor-cnc/test-qor-cnc.conf")));
        if (f.open(QIODevice::WriteOnly))
            f.write("[meter]\nspec=" + chosen.toUtf8() + "\n");
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without these the program finds no desktop. QT_QPA_PLATFORM goes too, because an offscreen
    // platform set for the tests would hide that the command had asked for a display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    // On Unix QSettings looks under this folder, so the program reads the file written above and
    // not the settings of whoever runs the tests.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    QProcess p;
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    Run r;
    // This is also false when the program could not be started. After the kill, the second wait
    // lets the process end before QProcess is destroyed, and the caller gets a Run with code -1
    // and no text.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.ms = t.elapsed();
    // After a crash exitCode() means nothing, so it is replaced by -1.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // The output ends in a newline, which would leave an empty last entry; skipping empty parts
    // makes the size of out the number of printed lines.
    r.out =
        QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Kept whole, unlike out, so the tests also check the final newline and that nothing else was
    // printed.
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QStringList meter_test(const QString& spec) {
    return {QStringLiteral("--meter-test"), QStringLiteral("--meter"), spec};
}

} // namespace

// Each test starts the real program through run() and checks its exit code and what it printed: 0
// after five readings, 2 when it gives up with one line on stderr.
class TestMeterCommand : public QObject {
    Q_OBJECT
private slots:
    void reads_five_data();
    void reads_five();
    void wrong_mode_data();
    void wrong_mode();
    void refused_connection();
    void silent_meter_data();
    void silent_meter();
    void unknown_driver();
    void serial_port_missing();
    void serial_port_not_open_to_the_user();
    void chosen_in_the_window();
};

void TestMeterCommand::reads_five_data() {
    QTest::addColumn<QString>("spec"); // %1: the fake meter's conn
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("overload_every");
    // With amplitude 0 the demo signal is flat at its offset, so all five lines can be compared
    // with one text. This driver's value is shown with four decimals, the fake meter's with three.
    QTest::newRow("demo driver, steady")
        << "demo:analog_channels=1:logic_channels=0:samplerate=1000:amplitude=0:offset=4.987"
        << "4,9870 В DC" << 0;
    QTest::newRow("SCPI meter") << "scpi-dmm:conn=%1"
                                << "4,987 В DC" << 0;
    QTest::newRow("SCPI meter, every other reply an overload") << "scpi-dmm:conn=%1"
                                                               << "4,987 В DC" << 2;
}

void TestMeterCommand::reads_five() {
    QFETCH(QString, spec);
    QFETCH(QString, line);
    QFETCH(int, overload_every);
    FakeMeter fake;
    fake.set_value(4.987);
    fake.set_overload_every(overload_every);
    // The fake meter's address is known only once it exists, so the row holds %1 until now. The
    // demo row has no marker, and arg() would print a warning about that.
    if (spec.contains(QLatin1String("%1")))
        spec = spec.arg(QString::fromStdString(fake.conn()));
    const Run r = run(meter_test(spec));
    QCOMPARE(r.code, 0);
    // Five good readings are expected even when every other reply is an overload: dropped samples
    // do not count towards the five.
    QCOMPARE(r.out, QStringList(5, line));
    // How many overloads arrive before the fifth reading is not fixed here, so the pattern accepts
    // any count except 0. Without overloads stderr must be empty.
    if (overload_every)
        QVERIFY2(QRegularExpression(QStringLiteral("^test-qor-cnc: [1-9][0-9]* samples dropped "
                                                   "\\(overloads or no value\\)\n$"))
                     .match(r.err)
                     .hasMatch(),
                 qPrintable(r.err));
    else
        QCOMPARE(r.err, QString());
}

void TestMeterCommand::wrong_mode_data() {
    // The mode travels as an int, which QTest can store without a metatype declaration for the
    // enum; wrong_mode() casts it back.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("err");
    QTest::newRow("AC volts") << int(FakeMeter::Mode::AcVolts)
                              << "test-qor-cnc: the meter measures AC volts: set it to DC V\n";
    QTest::newRow("ohms") << int(FakeMeter::Mode::Ohms)
                          << "test-qor-cnc: the meter measures ohms: set it to DC V\n";
    QTest::newRow("DC amperes") << int(FakeMeter::Mode::DcAmperes)
                                << "test-qor-cnc: the meter measures DC amperes: set it to DC V\n";
}

void TestMeterCommand::wrong_mode() {
    QFETCH(int, mode);
    QFETCH(QString, err);
    FakeMeter fake;
    fake.set_value(1.0);
    fake.set_mode(FakeMeter::Mode(mode));
    const Run r = run(meter_test(QString::fromStdString(fake.spec())));
    QCOMPARE(r.code, 2);
    // The meter does send a value, 1.0, but it must not be printed as a reading.
    QCOMPARE(r.out, QStringList());
    QCOMPARE(r.err, err);
}

void TestMeterCommand::refused_connection() {
    int port = 0;
    {
        // The block destroys the fake meter before the program starts. What remains is a port
        // number with no listener, so the connection is refused at once instead of timing out.
        FakeMeter closed;
        port = closed.port();
    }
    const QString conn = QStringLiteral("tcp-raw/127.0.0.1/%1").arg(port);
    const Run r = run(meter_test(QStringLiteral("scpi-dmm:conn=") + conn));
    QCOMPARE(r.code, 2);
    // The first arg() fills %1 and the second %2; conn holds no marker of its own that the second
    // could hit.
    QCOMPARE(r.err, QStringLiteral("test-qor-cnc: no meter answers at %1 (scpi_tcp: Failed to "
                                   "connect to 127.0.0.1:%2: Connection refused)\n")
                        .arg(conn)
                        .arg(port));
}

void TestMeterCommand::silent_meter_data() {
    QTest::addColumn<int>("answers"); // READ? answered before it falls silent
    QTest::newRow("silent from the start") << 0;
    QTest::newRow("stops answering after two readings") << 2;
}

// Silent from the start, it answers not even *OPC?; later, it stops mid-stream. Either way
// the last line says so, three seconds after the last answer.
void TestMeterCommand::silent_meter() {
    QFETCH(int, answers);
    FakeMeter fake;
    fake.set_value(2.5);
    // 0 stands for silence from the start, which needs set_silent() and not a count of answers.
    if (answers)
        fake.set_silent_after(answers);
    else
        fake.set_silent(true);
    const Run r = run(meter_test(QString::fromStdString(fake.spec())));
    QCOMPARE(r.code, 2);
    QCOMPARE(r.err, QStringLiteral("test-qor-cnc: the meter has not answered for 3 s\n"));
    // An upper bound only: with 2 answers there may be fewer lines, with 0 there can be none and
    // the loop below checks nothing.
    QVERIFY(r.out.size() <= answers);
    for (const QString& line : r.out)
        QCOMPARE(line, QStringLiteral("2,500 В DC"));
    // The lower bound shows that the program really waited its 3 s. The upper one leaves room for
    // startup but stays well under the 30 s at which run() kills it.
    QVERIFY2(r.ms >= 3000 && r.ms < 10000, qPrintable(QString::number(r.ms)));
}

void TestMeterCommand::unknown_driver() {
    const Run r = run(meter_test(QStringLiteral("uni-t-ut99-ser:conn=/dev/ttyUSB0")));
    QCOMPARE(r.code, 2);
    QCOMPARE(r.err, QStringLiteral(
                        "test-qor-cnc: libsigrok has no meter driver named 'uni-t-ut99-ser'\n"));
}

void TestMeterCommand::serial_port_missing() {
    const Run r = run(meter_test(QStringLiteral("uni-t-ut61e-ser:conn=/nonexistent/ttyUSB9")));
    QCOMPARE(r.code, 2);
    QCOMPARE(r.err, QStringLiteral("test-qor-cnc: no meter answers at /nonexistent/ttyUSB9 "
                                   "(/nonexistent/ttyUSB9 does not exist: is the cable plugged "
                                   "in?)\n"));
}

// A serial port of the group dialout, as a user outside it meets it: run as nobody when the
// tests run as root (CI), else a port with no permissions at all.
void TestMeterCommand::serial_port_not_open_to_the_user() {
    QTemporaryDir dir;
    // QTemporaryDir makes a folder for its owner alone. Without read and execute for others,
    // nobody could not reach the port inside, and the test would meet the folder's permissions
    // instead of the port's.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                          QFile::ExeOther);
    const QString port = dir.filePath(QStringLiteral("ttyUSB0"));
    QFile f(port);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QStringList args = meter_test(QStringLiteral("uni-t-ut61e-ser:conn=") + port);
    const fixtures::OrdinaryProgram user{QStringLiteral(QOR_PROGRAM)};
    QVERIFY2(user.problem().isEmpty(), qPrintable(user.problem()));
    QString program = user.program();
    QString group;
    if (fixtures::running_as_root()) {
        // The message is compared with the literal name dialout, so group 20 must have that name
        // on the system running this.
        QVERIFY(::chown(qPrintable(port), 0, 20) == 0); // root:dialout
        QFile::setPermissions(port, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                        QFile::WriteGroup);
        // The program goes in front of its own arguments and setpriv's options in front of both:
        // setpriv --reuid=nobody ... PROGRAM --meter-test --meter SPEC. Clearing the groups keeps
        // any that root belongs to from opening the port.
        args.prepend(program);
        args = QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups"} + args;
        program = QStringLiteral("setpriv");
        group = QStringLiteral("dialout");
    } else {
        // With no permission bits even the owner is refused. A new file normally takes its
        // creator's effective group, so that is the name the message should give.
        QFile::setPermissions(port, {});
        group = QString::fromLocal8Bit(getgrgid(getegid())->gr_name);
    }
    const Run r = run(args, {}, program);
    QCOMPARE(r.code, 2);
    // Both values are filled in one call, at each place where %1 and %2 occur.
    QCOMPARE(r.err, QStringLiteral("test-qor-cnc: no meter answers at %1 (no access to %1: join "
                                   "its group %2 (sudo adduser $USER %2) and log in again)\n")
                        .arg(port, group));
}

// Without --meter: the meter chosen in the board window, or one line saying none is.
void TestMeterCommand::chosen_in_the_window() {
    const Run none = run({QStringLiteral("--meter-test")});
    QCOMPARE(none.code, 2);
    QCOMPARE(none.err, QStringLiteral("test-qor-cnc: no meter is chosen: give --meter "
                                      "DRIVER[:conn=...] or choose one in the board window\n"));
    FakeMeter fake;
    fake.set_value(12.04);
    // The same spec that --meter would carry now comes from the settings file, and the run must
    // end just as well.
    const Run chosen = run({QStringLiteral("--meter-test")}, QString::fromStdString(fake.spec()));
    QCOMPARE(chosen.code, 0);
    QCOMPARE(chosen.out, QStringList(5, QStringLiteral("12,040 В DC")));
}

QTEST_GUILESS_MAIN(TestMeterCommand)
#include "test_meter_command.moc"
