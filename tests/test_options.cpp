/*
 * Checks two start-up decisions: how parse_options reads the command line, and which folder
 * find_picture_folder takes the step pictures from. Both are table driven. A command-line row
 * gives arguments and the expected settings or error message. A folder row describes a directory
 * tree that the test builds from empty files under a temporary root, then asks for the folder,
 * whether to move there, and the line describing the choice.
 */
#include "procedure/picture_folder.h"
#include "ui/options.h"

#include <QtTest>

using namespace qor;

class TestOptions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void command_line_data();
    void command_line();
    void help_lists_the_options();
    void picture_folder_data();
    void picture_folder();
};

// Runs once before the other tests. The version text is built from these two values, so
// help_lists_the_options depends on them.
void TestOptions::initTestCase() {
    QCoreApplication::setApplicationName("test-qor-cnc");
    QCoreApplication::setApplicationVersion("1.2.3.4");
}

void TestOptions::command_line_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("simulate");
    QTest::addColumn<bool>("board");
    QTest::addColumn<int>("tick");
    QTest::addColumn<QString>("error");
    // Without options the tick is 1 ms. Rows that expect an error repeat these defaults only to
    // fill the columns, because command_line stops after comparing the message.
    QTest::newRow("none") << QStringList{} << false << false << 1 << "";
    QTest::newRow("--board") << QStringList{"--board"} << false << true << 1 << "";
    QTest::newRow("--simulate") << QStringList{"--simulate"} << true << false << 1 << "";
    QTest::newRow("--jog-tick 5") << QStringList{"--jog-tick", "5"} << false << false << 5 << "";
    QTest::newRow("--jog-tick=50") << QStringList{"--jog-tick=50"} << false << false << 50 << "";
    // The same range a session file's jog_tick_ms is read with.
    QTest::newRow("--jog-tick 1000")
        << QStringList{"--jog-tick", "1000"} << false << false << 1000 << "";
    // Both ends of the range belong to it: 1000 passes above, while 0 and 1001 are refused. A
    // fraction such as 2.5 is refused too, not rounded.
    QTest::newRow("--jog-tick 0")
        << QStringList{"--jog-tick", "0"} << false << false << 1
        << "--jog-tick takes a whole number of milliseconds from 1 to 1000, not '0'.";
    QTest::newRow("--jog-tick 1001")
        << QStringList{"--jog-tick", "1001"} << false << false << 1
        << "--jog-tick takes a whole number of milliseconds from 1 to 1000, not '1001'.";
    QTest::newRow("--jog-tick 2.5")
        << QStringList{"--jog-tick", "2.5"} << false << false << 1
        << "--jog-tick takes a whole number of milliseconds from 1 to 1000, not '2.5'.";
    QTest::newRow("--jog-tick without a value")
        << QStringList{"--jog-tick"} << false << false << 1 << "Missing value after '--jog-tick'.";
    QTest::newRow("unknown option")
        << QStringList{"--bored"} << false << false << 1 << "Unknown option 'bored'.";
    // Qt's own options are accepted with a single dash, and their value has to be consumed with
    // them. Otherwise "offscreen" would be reported as an unexpected argument.
    QTest::newRow("Qt's -platform")
        << QStringList{"-platform", "offscreen", "--board"} << false << true << 1 << "";
    // Mixes a value in the next argument, a flag without a value and a value after an equals sign;
    // --simulate must still be found behind them.
    QTest::newRow("Qt's -style, -reverse, --platform=")
        << QStringList{"-style", "fusion", "-reverse", "--platform=xcb", "--simulate"} << true
        << false << 1 << "";
    QTest::newRow("-platform without a value")
        << QStringList{"-platform"} << false << false << 1 << "Missing value after '-platform'.";
    // A fault only makes sense on the simulated board, so simulate is expected to be true without
    // being asked for.
    QTest::newRow("--fault implies --simulate")
        << QStringList{"--fault", "VT7@open"} << true << false << 1 << "";
    // Both spellings may be mixed, and the faults must come out in the order given.
    QTest::newRow("--fault twice")
        << QStringList{"--fault", "GND", "--fault=+12V@9", "--board"} << true << true << 1 << "";
    QTest::newRow("--fault with a mode the part does not have")
        << QStringList{"--fault", "KT972@melted"} << false << false << 1
        << "--fault KT972@melted: no mode \"melted\" for KT972 (it has open, short)";
    QTest::newRow("--next with --report")
        << QStringList{"--next", "a.json", "--report", "b.json", "-o", "b.pdf"} << false << false
        << 1 << "--next and --report each read a session: give one.";
    QTest::newRow("--fault with --next")
        << QStringList{"--fault", "GND", "--next", "a.json"} << false << false << 1
        << "--fault runs the simulated board; --report and --next read a session that was "
           "measured already.";
    QTest::newRow("stray argument")
        << QStringList{"img"} << false << false << 1 << "Unexpected argument 'img'.";
}

void TestOptions::command_line() {
    QFETCH(QStringList, args);
    QFETCH(bool, simulate);
    QFETCH(bool, board);
    QFETCH(int, tick);
    QFETCH(QString, error);
    // parse_options takes the full argument list, program name first, and does not count that name
    // as a stray argument.
    const Options o = parse_options(QStringList{"test-qor-cnc"} + args);
    QCOMPARE(o.error, error);
    // After an error the other fields are not checked, so callers should not read anything from
    // these rows about their values.
    if (!error.isEmpty())
        return;
    QCOMPARE(o.simulate, simulate);
    QCOMPARE(o.board, board);
    QCOMPARE(o.jog_tick_ms, tick);
    QVERIFY(!o.help && !o.version);
    // Compares the parsed faults, as text, with a list worked out from the raw arguments. A part
    // named without a mode means open, so GND is expected back as GND@open.
    QStringList faults;
    for (const board::Fault& f : o.faults)
        faults << QString::fromStdString(f.text());
    QStringList named;
    for (int i = 0; i < args.size(); ++i)
        if (args[i] == "--fault")
            named << args[i + 1] + (args[i + 1].contains('@') ? "" : "@open");
        else if (args[i].startsWith("--fault="))
            named << args[i].mid(8);
    // The equals form is taken as written, without adding a default mode, so rows using it must
    // name one, as +12V@9 does.
    QCOMPARE(faults, named);
}

void TestOptions::help_lists_the_options() {
    const Options help = parse_options({"test-qor-cnc", "--help"});
    QVERIFY(help.help && help.error.isEmpty());
    for (const char* option : {"--simulate", "--board", "--jog-tick <MS>", "--help", "--version",
                               "--fault <PART[@MODE]>", "--next <SESSION.json>"})
        QVERIFY2(help.text.contains(option), option);
    // Qt's own options only in --help-all.
    QVERIFY2(!help.text.contains("--platform"), qPrintable(help.text));
    // The long help is accepted with one dash or two, and it must list the program's options along
    // with Qt's.
    for (const char* args : {"--help-all", "-help-all"}) {
        const Options all = parse_options({"test-qor-cnc", args});
        QVERIFY(all.help && all.error.isEmpty());
        for (const char* option : {"--board", "--platform <name[:options]>", "--style <style>",
                                   "--reverse", "--help-all"})
            QVERIFY2(all.text.contains(option), option);
    }
    const Options version = parse_options({"test-qor-cnc", "--version"});
    QVERIFY(version.version);
    QCOMPARE(version.text, "test-qor-cnc 1.2.3.4\n");
}

// Folder names are relative to the temporary root. The exe column is the folder holding the
// program, not the program file.
void TestOptions::picture_folder_data() {
    QTest::addColumn<QStringList>("tree");  // folders whose img/ holds all sixteen pictures
    QTest::addColumn<QStringList>("other"); // folders with an img/ of another kind
    QTest::addColumn<QString>("cwd");
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QString>("expected"); // "" for none
    QTest::addColumn<bool>("move");
    QTest::addColumn<QString>("says"); // part of the start-up line
    const QStringList none;
    // An installed set exists as well, but the current folder is tried first. As the program
    // already stands there, no move is needed.
    QTest::newRow("the current folder's own pictures win")
        << QStringList{"home", "usr/share/test-qor-cnc"} << none << "home"
        << "usr/bin"
        << "home" << false << "(the current folder has all sixteen)";
    // The installed folder is found relative to the program: usr/bin joined with
    // ../share/test-qor-cnc gives usr/share/test-qor-cnc.
    QTest::newRow("installed, from an empty folder")
        << QStringList{"usr/share/test-qor-cnc"} << none << "home"
        << "usr/bin"
        << "usr/share/test-qor-cnc" << true << "(the current folder has no img/)";
    QTest::newRow("current folder has an unrelated img/")
        << QStringList{"usr/share/test-qor-cnc"} << QStringList{"home"} << "home"
        << "usr/bin"
        << "usr/share/test-qor-cnc" << true << "img/ lacks some of sh0.bmp .. sh15.bmp";
    // Fifteen of the sixteen are not enough: with sh15.bmp absent the folder is passed over as a
    // whole.
    QTest::newRow("current folder lacks one picture")
        << QStringList{"usr/share/test-qor-cnc"} << QStringList{"home:15"} << "home"
        << "usr/bin"
        << "usr/share/test-qor-cnc" << true << "lacks some";
    QTest::newRow("installed elsewhere")
        << QStringList{"opt/qor/share/test-qor-cnc"} << none << "home"
        << "opt/qor/bin"
        << "opt/qor/share/test-qor-cnc" << true << "step pictures from";
    QTest::newRow("run from the build folder")
        << QStringList{"src"} << QStringList{"home"} << "home"
        << "build"
        << "src" << true << "lacks some";
    // The pictures in src are complete, yet they are ignored because the program does not sit in
    // the build folder.
    QTest::newRow("the source tree only for the build folder's program")
        << QStringList{"src"} << none << "home"
        << "usr/bin"
        << "" << false << "the step pictures are missing";
    QTest::newRow("an unrelated img/ and nothing else")
        << none << QStringList{"home"} << "home"
        << "usr/bin"
        << "" << false << "missing: the current folder's img/ lacks";
}

void TestOptions::picture_folder() {
    QFETCH(QStringList, tree);
    QFETCH(QStringList, other);
    QFETCH(QString, cwd);
    QFETCH(QString, exe);
    QFETCH(QString, expected);
    QFETCH(bool, move);
    QFETCH(QString, says);
    QTemporaryDir root;
    const QString r = root.path() + "/";
    // Creates the plain folders for all rows, so rows differ in their img/ contents and not in
    // whether a folder exists.
    for (const QString& dir : QStringList{cwd, exe, "build", "src"})
        QVERIFY(QDir().mkpath(r + dir));
    // Empty files will do, since the search goes by name and never needs a readable picture. A
    // failed QVERIFY here leaves only the lambda; the test is marked failed but carries on.
    auto touch = [](const QString& path) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    };
    for (const QString& dir : tree) {
        QVERIFY(QDir().mkpath(r + dir + "/img"));
        for (int n = 0; n <= 15; ++n)
            touch(r + dir + QString("/img/sh%1.bmp").arg(n));
    }
    // "folder": photos and a web page's images; "folder:N": every step picture but sh<N>.bmp.
    for (const QString& spec : other) {
        const QString dir = spec.section(':', 0, 0);
        QVERIFY(QDir().mkpath(r + dir + "/img"));
        if (spec.contains(':')) {
            // For "home:15" this writes sh0.bmp to sh14.bmp and leaves out sh15.bmp.
            for (int n = 0; n <= 15; ++n)
                if (n != spec.section(':', 1).toInt())
                    touch(r + dir + QString("/img/sh%1.bmp").arg(n));
        } else {
            touch(r + dir + "/img/logo.png");
            touch(r + dir + "/img/holiday.jpg");
        }
    }
    const PictureFolder found = find_picture_folder(
        (r + cwd).toStdString(), (r + exe).toStdString(), "../share/test-qor-cnc",
        (r + "build").toStdString(), (r + "src").toStdString());
    // Only the expected path is cleaned here, so the search itself must return one without ".."
    // parts or the strings will differ.
    QCOMPARE(QString::fromStdString(found.folder),
             expected.isEmpty() ? QString() : QDir::cleanPath(r + expected));
    QCOMPARE(found.move, move);
    const QString line = QString::fromStdString(describe(found));
    QVERIFY2(line.contains(says), qPrintable(line));
}

QTEST_GUILESS_MAIN(TestOptions)
#include "test_options.moc"
