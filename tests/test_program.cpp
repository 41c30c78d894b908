// The program itself, started as a process with no display at all.

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Run {
    int code = -1;
    QString out;
    QString err;
};

QProcessEnvironment no_display_env() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    return env;
}

} // namespace

class TestProgram : public QObject {
    Q_OBJECT
private slots:
    void without_display_data();
    void without_display();
    void qt_options_open_the_window();
};

void TestProgram::without_display_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out"); // part of standard output
    QTest::addColumn<QString>("err"); // the whole of standard error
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
    QTest::newRow("--fault with a part the board does not have")
        << QStringList{"--fault", "VT13@open"} << 2 << ""
        << "test-qor-cnc: --fault VT13@open: no part \"VT13\" the simulated board can break "
           "(--fault list names them)\nTry 'test-qor-cnc --help'.\n";
    QTest::newRow("--fault with --report")
        << QStringList{"--fault", "GND", "--report", "s.json", "-o", "r.pdf"} << 2 << ""
        << "test-qor-cnc: --fault runs the simulated board; --report reads a session that was "
           "measured already.\nTry 'test-qor-cnc --help'.\n";
    QTest::newRow("-platform without a value")
        << QStringList{"-platform"} << 2 << ""
        << "test-qor-cnc: Missing value after '-platform'.\nTry 'test-qor-cnc --help'.\n";
}

void TestProgram::without_display() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QTemporaryDir home;
    QProcess p;
    p.setProcessEnvironment(no_display_env());
    p.setWorkingDirectory(home.path());
    p.start(QStringLiteral(QOR_PROGRAM), args);
    QVERIFY(p.waitForFinished(30000));
    const QString stdout_text = QString::fromUtf8(p.readAllStandardOutput());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit); // not Qt's abort
    QCOMPARE(p.exitCode(), code);
    QVERIFY2(stdout_text.contains(out), qPrintable(stdout_text));
    QCOMPARE(QString::fromUtf8(p.readAllStandardError()), err);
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
    QTRY_VERIFY_WITH_TIMEOUT(
        (err += QString::fromUtf8(p.readAllStandardError())).contains("step pictures"), 30000);
    QVERIFY2(err.contains("simulated board"), qPrintable(err));
    QVERIFY2(!p.waitForFinished(1000), qPrintable(err)); // still running, its window open
    p.kill();
    p.waitForFinished();
}

QTEST_GUILESS_MAIN(TestProgram)
#include "test_program.moc"
