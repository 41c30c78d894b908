// Sessions kept on disk by the program as a process: killed a second after a reading, started
// again, beside a second copy, with its folder made read-only to an ordinary user, with its
// disk full. The driver holds the program's two windows wired as the program wires them.

#include "ordinary_user.h"
#include "session/session_file.h"

#include <QProcess>
#include <QtTest>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace qor;

namespace {

// The driver where an ordinary user can run it, the step pictures beside it.
const fixtures::OrdinaryProgram& ordinary_driver() {
    static const fixtures::OrdinaryProgram driver(QStringLiteral(QOR_DRIVER),
                                                  QStringLiteral(QOR_SOURCE_DIR), {"img"});
    return driver;
}

class Driver {
public:
    // data_home: its XDG_DATA_HOME; as_user: it runs as an ordinary user, who meets the
    // folder's rights (see ordinary_user.h).
    explicit Driver(const QString& data_home, const QStringList& args = {}, bool as_user = false) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", data_home);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", data_home);
        env.remove("XDG_RUNTIME_DIR");
        p_.setProcessEnvironment(env);
        p_.setProcessChannelMode(QProcess::SeparateChannels);
        p_.setReadChannel(QProcess::StandardOutput);
        const fixtures::OrdinaryProgram* user = as_user ? &ordinary_driver() : nullptr;
        // The step pictures are read from the current folder.
        p_.setWorkingDirectory(user ? user->workdir() : QStringLiteral(QOR_SOURCE_DIR));
        p_.setChildProcessModifier([user] {
            // A file past the size limit fails to be written instead of ending the program.
            ::signal(SIGXFSZ, SIG_IGN);
            if (user && !user->drop())
                ::_exit(kNotDropped);
        });
        p_.start(user ? user->program() : QStringLiteral(QOR_DRIVER), args);
        for (QString line = next(); !line.isEmpty() && line != "ready"; line = next())
            started_ << line;
    }
    ~Driver() {
        if (p_.state() != QProcess::NotRunning) {
            p_.closeWriteChannel(); // it ends as the program does, writing what is left
            if (!p_.waitForFinished(10000))
                p_.kill();
            p_.waitForFinished();
        }
    }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // The lines before "ready": "offered ..." where the program would ask.
    const QStringList& started() const { return started_; }
    QString ask(const QString& command) {
        p_.write(command.toUtf8() + '\n');
        return next();
    }
    void kill9() {
        ::kill(pid_t(p_.processId()), SIGKILL);
        p_.waitForFinished();
    }
    qint64 pid() const { return p_.processId(); }
    bool quit() {
        p_.closeWriteChannel();
        return p_.waitForFinished(10000) && p_.exitStatus() == QProcess::NormalExit &&
               p_.exitCode() == 0;
    }

private:
    static constexpr int kNotDropped = 99;
    QString next() {
        while (!p_.canReadLine())
            if (!p_.waitForReadyRead(20000)) {
                QString why = p_.errorString();
                if (p_.state() == QProcess::NotRunning && p_.exitStatus() == QProcess::NormalExit)
                    why = p_.exitCode() == kNotDropped
                              ? QStringLiteral("it could not become an ordinary user")
                              : QStringLiteral("it ended with %1").arg(p_.exitCode());
                qWarning("driver: no answer (%s); stderr: %s", qPrintable(why),
                         p_.readAllStandardError().constData());
                return {};
            }
        return QString::fromUtf8(p_.readLine()).trimmed();
    }
    QProcess p_;
    QStringList started_;
};

QString sessions_of(const QString& home) {
    return home + "/test-qor-cnc/sessions";
}

QStringList files_in(const QString& home) {
    return QDir(sessions_of(home)).entryList({"*.json"}, QDir::Files, QDir::Name);
}

diagnosis::SessionRecord only_session(const QString& home) {
    const QStringList files = files_in(home);
    if (files.size() != 1) {
        qWarning("sessions: %s", qPrintable(files.join(", ")));
        return {};
    }
    return session::load_session(sessions_of(home) + "/" + files[0]);
}

} // namespace

class TestKeptSessions : public QObject {
    Q_OBJECT
private slots:
    void killed_a_second_after_a_reading_data();
    void killed_a_second_after_a_reading();
    void second_copy_writes_its_own();
    void read_only_folder_as_ordinary_user();
    void full_disk();
};

void TestKeptSessions::killed_a_second_after_a_reading_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("point");
    QTest::addColumn<QString>("value"); // as the file reads back
    QTest::newRow("typed, Enter") << 1 << "type 0 4,9"
                                  << "LPT:2"
                                  << "4,90 В";
    QTest::newRow("typed, focus leaves") << 3 << "leave 0 0.25"
                                         << "LPT:4"
                                         << "0,25 В";
    QTest::newRow("yes/no button") << 15 << "bad 2"
                                   << "M:Y+"
                                   << "не так";
}

// SIGKILL one second after a reading: the reading is in the session's file. Started again, the
// program offers that session, and going on with it shows the reading.
void TestKeptSessions::killed_a_second_after_a_reading() {
    QFETCH(int, step);
    QFETCH(QString, command);
    QFETCH(QString, point);
    QFETCH(QString, value);
    QTemporaryDir home;
    {
        Driver d(home.path());
        QVERIFY(d.started().isEmpty());
        QCOMPARE(d.ask(QString("step %1").arg(step)), QString("step %1").arg(step));
        QVERIFY(d.ask(command).startsWith("verdict "));
        QTest::qWait(1000);
        d.kill9();
    }
    const diagnosis::SessionRecord kept = only_session(home.path());
    QCOMPARE(kept.readings.size(), std::size_t(1));
    const diagnosis::Entry* e = kept.find(step, point.toStdString());
    QVERIFY(e);
    QCOMPARE(QString::fromStdString(diagnosis::value_text(e->value)), value);
    QVERIFY(kept.simulated.value_or(false));
    QCOMPARE(kept.port, std::string("888"));

    Driver again(home.path());
    QCOMPARE(again.started().size(), 1);
    QVERIFY2(again.started()[0].startsWith("offered плата без названия, ") &&
                 again.started()[0].endsWith(", 1 показание"),
             qPrintable(again.started()[0]));
    QCOMPARE(again.ask("readings"), QString("readings 1"));
    QVERIFY(again.quit());
    QCOMPARE(files_in(home.path()).size(), 1);
}

// A second copy started beside the first is not offered the first one's session and writes
// into a file of its own; once the first is killed, its session is offered again.
void TestKeptSessions::second_copy_writes_its_own() {
    QTemporaryDir home;
    Driver first(home.path());
    first.ask("step 1");
    first.ask("type 0 4,9");
    QTRY_COMPARE_WITH_TIMEOUT(files_in(home.path()).size(), 1, 2000);
    const QString firsts = files_in(home.path())[0];
    {
        Driver second(home.path());
        QCOMPARE(second.started(), QStringList());
        second.ask("step 1");
        QCOMPARE(second.ask("type 0 0,1"), QString("verdict 0 не так"));
        QTRY_COMPARE_WITH_TIMEOUT(files_in(home.path()).size(), 2, 2000);
        QVERIFY(second.quit());
    }
    const diagnosis::SessionRecord kept =
        session::load_session(sessions_of(home.path()) + "/" + firsts);
    QCOMPARE(kept.readings.size(), std::size_t(1));
    QVERIFY(kept.readings[0].value == diagnosis::Value::of(4.9));
    first.kill9();
    // Both are open; the one written last (the second's) is offered, the first's is listed.
    Driver third(home.path(), {"--resume", "no"});
    QCOMPARE(third.started().size(), 1);
    QVERIFY(third.quit());
    Driver fourth(home.path());
    QCOMPARE(fourth.started().size(), 1);
    QVERIFY2(fourth.started()[0].endsWith("1 показание"), qPrintable(fourth.started()[0]));
    fourth.ask("step 1");
    QCOMPARE(fourth.ask("verdict 0"), QString("verdict 0 как ожидалось")); // the first's 4,9
}

// The folder made read-only while an ordinary user's program runs: the board window says the
// session is not being written, typing goes on, the last good file stays whole; given the
// folder back, the program writes everything without another reading.
void TestKeptSessions::read_only_folder_as_ordinary_user() {
    const fixtures::OrdinaryProgram& user = ordinary_driver();
    QVERIFY2(user.problem().isEmpty(), qPrintable(user.problem()));
    QTemporaryDir home;
    const QString given = user.give(home.path());
    QVERIFY2(given.isEmpty(), qPrintable(given));
    Driver d(home.path(), {}, true);
    d.ask("step 1");
    d.ask("type 0 4,9");
    QTRY_COMPARE_WITH_TIMEOUT(files_in(home.path()).size(), 1, 2000);
    QTRY_VERIFY(d.ask("note").startsWith("note Сеанс сохраняется сам: "));
    const QString folder = sessions_of(home.path());
    const QByteArray good = [&] {
        QFile f(folder + "/" + files_in(home.path())[0]);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    QFile::setPermissions(folder,
                          QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    QCOMPARE(d.ask("type 2 0,1"), QString("verdict 2 не так"));
    QString note;
    QTRY_VERIFY_WITH_TIMEOUT((note = d.ask("note")).contains("Сеанс не сохраняется на диск"), 3000);
    QVERIFY2(note.contains("Permission denied") && note.contains("Показания принимаются дальше"),
             qPrintable(note));
    QCOMPARE(d.ask("type 3 4,8"), QString("verdict 3 как ожидалось"));
    QCOMPARE(d.ask("readings"), QString("readings 3"));
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left.size(), 2); // the session and its lock, nothing half written
    QFile f(folder + "/" + files_in(home.path())[0]);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), good);
    QCOMPARE(session::parse_session(good).readings.size(), std::size_t(1));

    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QTRY_VERIFY_WITH_TIMEOUT(d.ask("note").startsWith("note Сеанс сохраняется сам: "), 5000);
    QCOMPARE(only_session(home.path()).readings.size(), std::size_t(3));
}

// A disk that takes no more (the file size limit of the running program cut to the file it
// has): the note says so, readings go on, the file stays whole; with room again, it is
// written.
void TestKeptSessions::full_disk() {
    QTemporaryDir home;
    Driver d(home.path());
    d.ask("step 1");
    d.ask("type 0 4,9");
    QTRY_COMPARE_WITH_TIMEOUT(files_in(home.path()).size(), 1, 2000);
    const QString path = sessions_of(home.path()) + "/" + files_in(home.path())[0];
    const qint64 size = QFileInfo(path).size();
    rlimit full{rlim_t(size + 8), RLIM_INFINITY};
    QVERIFY(::prlimit(pid_t(d.pid()), RLIMIT_FSIZE, &full, nullptr) == 0);
    QCOMPARE(d.ask("type 1 0,2"), QString("verdict 1 не так"));
    QString note;
    QTRY_VERIFY_WITH_TIMEOUT((note = d.ask("note")).contains("File too large"), 3000);
    QVERIFY2(note.contains("Сеанс не сохраняется на диск"), qPrintable(note));
    QCOMPARE(only_session(home.path()).readings.size(), std::size_t(1));
    QCOMPARE(QFileInfo(path).size(), size);
    rlimit room{RLIM_INFINITY, RLIM_INFINITY};
    QVERIFY(::prlimit(pid_t(d.pid()), RLIMIT_FSIZE, &room, nullptr) == 0);
    QTRY_VERIFY_WITH_TIMEOUT(d.ask("note").startsWith("note Сеанс сохраняется сам: "), 5000);
    QCOMPARE(only_session(home.path()).readings.size(), std::size_t(2));
}

QTEST_GUILESS_MAIN(TestKeptSessions)
#include "test_kept_sessions.moc"
