// The program itself, started as a process with no display at all.

#include "board/simulator.h"
#include "diagnosis/step_points.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Run {
    int code = -1;
    QString out;
    QString err;
};

// The child inherits everything else, such as its library paths. QT_QPA_PLATFORM goes too, because
// a value like "offscreen" set by the test run would let the window open and hide the case under
// test.
QProcessEnvironment no_display_env() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    return env;
}

// A session file with every point the steps ask for, read off the simulated board with these
// faults, as far as `steps` goes.
QByteArray walked_session(const QString& faults, int steps) {
    std::vector<qor::board::Fault> list;
    // Splitting an empty string gives one empty part. Skipping it turns "" into no faults at all,
    // a good board, instead of passing an empty name to parse_fault.
    for (const QString& f : faults.split(',', Qt::SkipEmptyParts))
        list.push_back(qor::board::parse_fault(f.toStdString()));
    // One simulator serves the whole walk, and the steps are entered in order, since a later step
    // can depend on what an earlier one wrote.
    qor::board::Simulator sim(list);
    QJsonArray readings;
    for (int step = qor::kFirstStep; step <= steps; ++step) {
        sim.enter(step);
        for (const qor::diagnosis::Point& p : qor::diagnosis::step_points(step)) {
            const qor::board::Meter m = sim.read(p.id());
            QJsonObject o{{"step", step}, {"point", QString::fromStdString(p.id())}};
            // The session format takes volts as a JSON number and any other result as the word
            // "ok" or "bad".
            if (m.kind == qor::board::Meter::Kind::Volts)
                o.insert("value", m.volts);
            else
                o.insert("value", m.kind == qor::board::Meter::Kind::Ok ? "ok" : "bad");
            readings.append(o);
        }
    }
    return QJsonDocument(QJsonObject{{"format", "test-qor-cnc-session/1"}, {"readings", readings}})
        .toJson();
}

} // namespace

class TestProgram : public QObject {
    Q_OBJECT
private slots:
    void without_display_data();
    void without_display();
    void qt_options_open_the_window();
    void next_data();
    void next();
};

void TestProgram::without_display_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out"); // part of standard output
    QTest::addColumn<QString>("err"); // the whole of standard error
    // An empty text is contained in any output, so rows with "" here check nothing about standard
    // output. Standard error is compared whole, down to the line end.
    QTest::newRow("no display: one line, exit 1")
        << QStringList{} << 1 << ""
        << "test-qor-cnc: cannot open the window: no display (DISPLAY is not set)\n";
    QTest::newRow("--help-all lists Qt's options")
        << QStringList{"--help-all"} << 0 << "--platform <name[:options]>"
        << "";
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "test-qor-cnc 1.0.0.0\n"
                               << "";
    QTest::newRow("--fault list: one fault a line, without a display")
        << QStringList{"--fault", "list"} << 0
        << "VT7@open — VT7 не открывается: цоколевка (эмиттер, коллектор, база), пайка или сам "
           "транзистор\n"
        << "";
    // Exit code 2 marks a command line that was refused, as in the rows below; the missing display
    // above gives 1.
    QTest::newRow("--fault with a part the board does not have")
        << QStringList{"--fault", "VT13@open"} << 2 << ""
        << "test-qor-cnc: --fault VT13@open: no part \"VT13\" the simulated board can break "
           "(--fault list names them)\nTry 'test-qor-cnc --help'.\n";
    // Both spellings count towards the limit: two times "--fault X" and once "--fault=X" make
    // three.
    QTest::newRow("--fault three times: refused, not dropped")
        << QStringList{"--fault", "GND", "--fault", "VT7", "--fault=VT3"} << 2 << ""
        << "test-qor-cnc: --fault may be given at most twice, not 3 times.\nTry 'test-qor-cnc "
           "--help'.\n";
    QTest::newRow("--fault with --report")
        << QStringList{"--fault", "GND", "--report", "s.json", "-o", "r.pdf"} << 2 << ""
        << "test-qor-cnc: --fault runs the simulated board; --report and --next read a session "
           "that was measured already.\nTry 'test-qor-cnc --help'.\n";
    QTest::newRow("-platform without a value")
        << QStringList{"-platform"} << 2 << ""
        << "test-qor-cnc: Missing value after '-platform'.\nTry 'test-qor-cnc --help'.\n";
}

void TestProgram::without_display() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, out);
    QFETCH(QString, err);
    // A fresh directory is the working directory, so a file written under a relative name
    // disappears with it.
    QTemporaryDir home;
    QProcess p;
    p.setProcessEnvironment(no_display_env());
    p.setWorkingDirectory(home.path());
    // QOR_PROGRAM is a macro that has to expand to a string literal with the program's path; the
    // build must define it.
    p.start(QStringLiteral(QOR_PROGRAM), args);
    // The limit is 30 seconds. It fails for a program that hangs, for instance by opening a window
    // after all, and for one that could not start.
    QVERIFY(p.waitForFinished(30000));
    const QString stdout_text = QString::fromUtf8(p.readAllStandardOutput());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit); // not Qt's abort
    QCOMPARE(p.exitCode(), code);
    QVERIFY2(stdout_text.contains(out), qPrintable(stdout_text));
    QCOMPARE(QString::fromUtf8(p.readAllStandardError()), err);
    // The row finds just one known fault in the list. This holds every line to the same shape: a
    // name with "@", a dash and some words.
    if (args == QStringList{"--fault", "list"})
        for (const QString& line : stdout_text.split('\n', Qt::SkipEmptyParts))
            QVERIFY2(QRegularExpression("^\\S+@\\S+ — \\S").match(line).hasMatch(),
                     qPrintable(line));
    if (args == QStringList{"--help-all"})
        for (const char* option : {"--style <style>", "--reverse", "--board"})
            QVERIFY2(stdout_text.contains(option), option);
}

// Qt's own options reach Qt: the offscreen window opens where no display exists.
void TestProgram::qt_options_open_the_window() {
    QTemporaryDir home;
    QProcess p;
    p.setProcessEnvironment(no_display_env());
    p.setWorkingDirectory(home.path());
    p.start(QStringLiteral(QOR_PROGRAM),
            {"-platform", "offscreen", "-style", "fusion", "-reverse", "--simulate"});
    QVERIFY(p.waitForStarted());
    QString err;
    // The macro evaluates its condition again and again while running the event loop. Each read
    // empties the pipe, so the text is appended to err; otherwise a phrase split between two reads
    // would be missed, and the check after this would not see earlier lines.
    QTRY_VERIFY_WITH_TIMEOUT(
        (err += QString::fromUtf8(p.readAllStandardError())).contains("step pictures"), 30000);
    QVERIFY2(err.contains("simulated board"), qPrintable(err));
    // False after one second means the wait timed out, which is the wanted result here.
    QVERIFY2(!p.waitForFinished(1000), qPrintable(err)); // still running, its window open
    // The program would run on until its window is closed, so it is killed, and waited for before
    // the QProcess and its directory are destroyed.
    p.kill();
    p.waitForFinished();
}

void TestProgram::next_data() {
    QTest::addColumn<QByteArray>("session");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("first"); // the first line, a regular expression
    QTest::addColumn<QString>("err");
    // Which point comes first is left open; the pattern asks only for a step from 0 to 15 and
    // something shaped like a point's id.
    QTest::newRow("an empty session: a point to measure")
        << QByteArray(R"({"format": "test-qor-cnc-session/1", "readings": []})") << 0
        << "^next: step ([0-9]|1[0-5]) [A-Z0-9.:+-]+$"
        << "";
    // The plus is escaped because the column is a regular expression; the fault itself is given as
    // plain text.
    QTest::newRow("a 9 V supply, walked whole")
        << walked_session("+12V@9", 15) << 0 << "^found: \\+12V$"
        << "";
    QTest::newRow("a good board, walked whole")
        << walked_session("", 15) << 0 << "^all as expected$"
        << "";
    // The same good board as above, stopped one step short. Step 15 is left unmeasured, so the
    // answer has to be one of its motors.
    QTest::newRow("a good board, walked to step 14: the motors are still to check")
        << walked_session("", 14) << 0 << "^next: step 15 M:[XYZ][+-]$"
        << "";
    // The %1 stands for the session's path, known only once the test has made its directory.
    // Entries are counted from 1 in the message.
    QTest::newRow("a bad session: the entry named")
        << QByteArray(R"({"format": "test-qor-cnc-session/1", "readings": [)"
                      R"({"step": 3, "point": "LPT:4", "value": "nan"}]})")
        << 2 << ""
        << "test-qor-cnc: %1: reading 1: \"value\" must be volts or \"ok\" or \"bad\"\n";
}

// --next without a display: its first line, and what follows it.
void TestProgram::next() {
    QFETCH(QByteArray, session);
    QFETCH(int, code);
    QFETCH(QString, first);
    QFETCH(QString, err);
    QTemporaryDir home;
    const QString path = home.filePath("session.json");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(session);
    // Closing flushes the buffer, so the child finds the complete session when it opens the file.
    f.close();
    QProcess p;
    p.setProcessEnvironment(no_display_env());
    p.setWorkingDirectory(home.path());
    p.start(QStringLiteral(QOR_PROGRAM), {"--next", path});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), code);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // arg() is called only for a text with a place to fill, since Qt prints a warning when there
    // is none.
    QCOMPARE(QString::fromUtf8(p.readAllStandardError()), err.contains("%1") ? err.arg(path) : err);
    // A refused session must print nothing to standard output, so a script cannot take part of an
    // answer for a result.
    if (code != 0) {
        QVERIFY(out.isEmpty());
        return;
    }
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    // value(0) gives an empty string when there are no lines, so a silent program fails the match
    // instead of stopping the test on a bad index.
    QVERIFY2(QRegularExpression(first).match(lines.value(0)).hasMatch(), qPrintable(out));
    // Then why, and how many hypotheses are left with the likeliest; a point to measure also
    // says what a good board reads there.
    QVERIFY2(lines.filter(QRegularExpression("^why: .+")).size() == 1, qPrintable(out));
    // The number and the verb must agree: "1 remains", but "0 remain", "7 remain" or "12 remain".
    // The likelihood has a decimal comma and two digits, as in "0,85" or "1,00".
    QVERIFY2(
        lines
                .filter(QRegularExpression(
                    "^hypotheses: (1 remains|([02-9]|[0-9]{2,}) remain), the most likely .+ at "
                    "[01],[0-9]{2}$"))
                .size() == 1,
        qPrintable(out));
    // The line must be there exactly once after "next:" and must be absent after "found:" or "all
    // as expected", where no point is left to measure.
    QCOMPARE(lines.filter(QRegularExpression("^expected on a good board: .+")).size(),
             lines.value(0).startsWith("next:") ? 1 : 0);
}

// The test itself needs only a QCoreApplication; any window belongs to the child process.
QTEST_GUILESS_MAIN(TestProgram)
#include "test_program.moc"
