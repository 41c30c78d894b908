#include "fixtures.h"
#include "full_disk.h"
#include "session/bench_session.h"
#include "session/keeper.h"
#include "session/session_file.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

using namespace qor;
using namespace qor::session;
using diagnosis::Source;
using diagnosis::Value;
using Kind = BenchSession::Outcome::Kind;
using fixtures::DataHome;

namespace {

// Start times one minute apart, from 10:00 on.
BenchSession::Clock minutes() {
    auto n = std::make_shared<int>(0);
    return [n] {
        return QDateTime(QDate(2026, 12, 15), QTime(10, 0).addSecs(60 * (*n)++))
            .toString(Qt::ISODate)
            .toStdString();
    };
}

QByteArray file_of(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList parts(const diagnosis::Diagnosis& d, int step, const char* point) {
    QStringList out;
    if (const diagnosis::Finding* f = d.find(step, point))
        for (const diagnosis::Suspect& s : f->suspects)
            out << QString::fromStdString(s.part);
    return out;
}

void compare_readings(const diagnosis::SessionRecord& a, const diagnosis::SessionRecord& b) {
    QCOMPARE(a.readings.size(), b.readings.size());
    for (std::size_t i = 0; i < a.readings.size(); ++i) {
        const diagnosis::Entry& x = a.readings[i];
        const diagnosis::Entry& y = b.readings[i];
        QCOMPARE(x.step, y.step);
        QCOMPARE(x.point, y.point);
        QVERIFY(x.value == y.value);
        QCOMPARE(x.time, y.time);
        QVERIFY(x.source == y.source);
        QCOMPARE(x.ohms, y.ohms);
    }
}

} // namespace

class TestBenchSession : public QObject {
    Q_OBJECT
private slots:
    void typed_data();
    void typed();
    void taken_again();
    void given_values_data();
    void given_values();
    void random_input_reads_back();
    void context_reaches_the_diagnosis();
    void same_suspects_after_save_and_open();
    void supply_data();
    void supply();
    void folder_data();
    void folder();
    void kept_within_a_second();
    void writes_coalesced();
    void steady_stream_written_as_it_comes();
    void new_board_closes_the_session();
    void last_session_resumed_or_closed_data();
    void last_session_resumed_or_closed();
    void training_faults_described_data();
    void training_faults_described();
    void offered_unless_closed_data();
    void offered_unless_closed();
    void second_copy_stays_out();
    void file_from_elsewhere_kept_apart();
    void refused_file_keeps_the_session_data();
    void refused_file_keeps_the_session();
    void full_disk_keeps_the_last_file();
};

void TestBenchSession::typed_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("volts"); // taken
    QTest::addColumn<QString>("why");  // refused
    const int taken = int(Kind::Taken), refused = int(Kind::Refused), removed = int(Kind::Removed);
    QTest::newRow("comma") << "4,9" << taken << 4.9 << "";
    QTest::newRow("dot, blanks") << " 3.25 " << taken << 3.25 << "";
    QTest::newRow("unit В") << "11,8 В" << taken << 11.8 << "";
    QTest::newRow("unit V") << "0.2V" << taken << 0.2 << "";
    QTest::newRow("minus") << "-0,03" << taken << -0.03 << "";
    QTest::newRow("minus sign") << "−1,5" << taken << -1.5 << "";
    QTest::newRow("no leading figure") << ",5" << taken << 0.5 << "";
    QTest::newRow("edge +100") << "100" << taken << 100.0 << "";
    QTest::newRow("edge -100") << "-100,0" << taken << -100.0 << "";
    QTest::newRow("just past") << "100,01" << refused << 0.0 << "вне ±100 В";
    QTest::newRow("mains") << "230" << refused << 0.0 << "вне ±100 В";
    QTest::newRow("400 figures") << QString(400, '9') << refused << 0.0 << "вне ±100 В";
    QTest::newRow("nan") << "nan" << refused << 0.0 << "не число";
    QTest::newRow("NaN") << "NaN" << refused << 0.0 << "не число";
    QTest::newRow("inf") << "inf" << refused << 0.0 << "не число";
    QTest::newRow("-infinity") << "-infinity" << refused << 0.0 << "не число";
    QTest::newRow("1e999") << "1e999" << refused << 0.0 << "не число";
    QTest::newRow("exponent") << "4e0" << refused << 0.0 << "не число";
    QTest::newRow("hex") << "0x4" << refused << 0.0 << "не число";
    QTest::newRow("two separators") << "4,9.1" << refused << 0.0 << "не число";
    QTest::newRow("letters") << "4,x" << refused << 0.0 << "не число";
    QTest::newRow("sign alone") << "-" << refused << 0.0 << "не число";
    QTest::newRow("separator alone") << "," << refused << 0.0 << "не число";
    QTest::newRow("emptied") << "" << removed << 0.0 << "";
    QTest::newRow("blanks") << "  " << removed << 0.0 << "";
}

// Typed at step 1's connector pin over a reading taken before: a reading replaces it, anything
// else removes it (the entry no longer shows it), and what is refused says why.
void TestBenchSession::typed() {
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(double, volts);
    QFETCH(QString, why);
    BenchSession b;
    QCOMPARE(int(b.type(1, "LPT:2", "2,5").kind), int(Kind::Taken));
    const BenchSession::Outcome out = b.type(1, "LPT:2", text.toStdString());
    QCOMPARE(int(out.kind), kind);
    QCOMPARE(QString::fromStdString(out.why), why);
    const diagnosis::Entry* e = b.session().find(1, "LPT:2");
    QCOMPARE(e != nullptr, kind == int(Kind::Taken));
    if (e)
        QCOMPARE(e->value.volts, volts);
    QCOMPARE(b.diagnosis().total(), e ? 1 : 0);
}

// Keystrokes of one typing replace each other; typing anew at the point after Enter, or a
// button pressed again, is a reading taken again: the one before stays, as replaced.
void TestBenchSession::taken_again() {
    BenchSession b;
    for (const char* text : {"0", "0,", "0,4", "0,47"})
        b.type(3, "LPT:4", text);
    QVERIFY(b.session().replaced(3, "LPT:4").empty());
    b.end_typing();
    for (const char* text : {"4", "4,", "4,7"})
        b.type(3, "LPT:4", text);
    QCOMPARE(b.session().find(3, "LPT:4")->value.volts, 4.7);
    const auto before = b.session().replaced(3, "LPT:4");
    QCOMPARE(before.size(), std::size_t(1));
    QCOMPARE(before[0]->value.volts, 0.47);
    // Another row typed in between ends the typing too.
    b.type(3, "TM5.1:5", "4,8");
    b.type(3, "LPT:4", "4,75");
    QCOMPARE(b.session().replaced(3, "LPT:4").size(), std::size_t(2));
    b.give(15, "M:X+", diagnosis::Value::bad());
    b.give(15, "M:X+", diagnosis::Value::ok());
    QCOMPARE(b.session().replaced(15, "M:X+").size(), std::size_t(1));
    QVERIFY(b.session().find(15, "M:X+")->value == diagnosis::Value::ok());
}

void TestBenchSession::given_values_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("point");
    QTest::addColumn<bool>("check"); // a yes/no "bad" instead of volts
    QTest::addColumn<double>("volts");
    QTest::addColumn<bool>("with_ohms");
    QTest::addColumn<double>("ohms");
    QTest::addColumn<QString>("why"); // empty: taken
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("volts") << 3 << "LPT:4" << false << 4.9 << false << 0.0 << "";
    QTest::newRow("nan") << 3 << "LPT:4" << false << std::nan("") << false << 0.0 << "вне ±100 В";
    QTest::newRow("infinity") << 3 << "LPT:4" << false << -inf << false << 0.0 << "вне ±100 В";
    QTest::newRow("largest double") << 3 << "LPT:4" << false << std::numeric_limits<double>::max()
                                    << false << 0.0 << "вне ±100 В";
    QTest::newRow("volts at a yes/no check")
        << 15 << "M:X+" << false << 1.0 << false << 0.0
        << "M:X+ is a yes/no check: \"ok\" or \"bad\", not volts";
    QTest::newRow("no such point")
        << 3 << "LPT:18" << false << 1.0 << false << 0.0 << "step 3 has no point \"LPT:18\"";
    QTest::newRow("no such step") << 16 << "LPT:4" << false << 1.0 << false << 0.0
                                  << "there is no step 16 (steps are 0 to 15)";
    QTest::newRow("ohms with a check") << 15 << "M:X+" << true << 0.0 << true << 0.4 << "";
    QTest::newRow("negative ohms")
        << 15 << "M:X+" << true << 0.0 << true << -1.0 << "\"ohms\" must be from 0 to 1e9";
    QTest::newRow("ohms nan") << 15 << "M:X+" << true << 0.0 << true << std::nan("")
                              << "\"ohms\" must be from 0 to 1e9";
}

// Values given by a button or the meter meet the same refusal as typed and file readings, and
// what is taken is what a file gives back.
void TestBenchSession::given_values() {
    QFETCH(int, step);
    QFETCH(QString, point);
    QFETCH(bool, check);
    QFETCH(double, volts);
    QFETCH(bool, with_ohms);
    QFETCH(double, ohms);
    QFETCH(QString, why);
    BenchSession b;
    const BenchSession::Outcome out =
        b.give(step, point.toStdString(), check ? Value::bad() : Value::of(volts), Source::Meter,
               with_ohms ? std::optional<double>(ohms) : std::nullopt);
    QCOMPARE(QString::fromStdString(out.why), why);
    QCOMPARE(out.kind == Kind::Taken, why.isEmpty());
    QCOMPARE(b.session().readings.size(), std::size_t(why.isEmpty() ? 1 : 0));
    if (why.isEmpty()) {
        const diagnosis::SessionRecord back = parse_session(session_json(b.session()));
        compare_readings(back, b.session());
        QVERIFY(back.readings[0].source == Source::Meter);
    }
}

// Random typed texts and random values at random points go in through the core; whatever it
// takes, it writes, and the file it wrote reads back the same. A value refused when typed or
// given is refused in a file too.
void TestBenchSession::random_input_reads_back() {
    DataHome home;
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("seed %u", seed);
    QRandomGenerator rng(seed);
    const QStringList tokens{"0", "1", "4",   "9",   ",",     ".",  "-",  "+", "−", " ",   "В", "V",
                             "e", "E", "nan", "inf", "1e999", "0x", "\t", "٤", " ", "100", "x"};
    const double specials[] = {std::nan(""),
                               -std::nan(""),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               0.0,
                               -0.0,
                               std::numeric_limits<double>::denorm_min(),
                               std::numeric_limits<double>::max(),
                               100.0,
                               -100.0,
                               std::nextafter(100.0, 200.0),
                               std::nextafter(-100.0, -200.0),
                               1e-300};
    Keeper keeper(Keeper::default_folder(), 10);
    BenchSession b;
    b.keep_with(&keeper);
    for (int i = 0; i < 3000; ++i) {
        const int step = rng.bounded(0, 16);
        const auto& points = diagnosis::step_points(step);
        if (points.empty())
            continue;
        const std::string point = points[rng.bounded(int(points.size()))].id();
        if (rng.bounded(2) == 0) {
            QString text;
            for (int n = rng.bounded(0, 8); n > 0; --n)
                text += tokens[rng.bounded(int(tokens.size()))];
            const BenchSession::Outcome out = b.type(step, point, text.toStdString());
            if (out.kind == Kind::Taken)
                QVERIFY2(typed_volts(text.toStdString()), qPrintable(text));
        } else {
            double v = 0;
            switch (rng.bounded(3)) {
            case 0:
                v = specials[rng.bounded(int(std::size(specials)))];
                break;
            case 1:
                v = rng.bounded(300.0) - 150.0;
                break;
            default: {
                const quint64 bits = rng.generate64();
                std::memcpy(&v, &bits, sizeof v);
            }
            }
            const BenchSession::Outcome out = b.give(step, point, Value::of(v));
            // The same value in a file is refused exactly when the core refused it.
            diagnosis::Entry e{step, point, Value::of(v), {}};
            QCOMPARE(refuse_entry(e).has_value(), out.kind == Kind::Refused);
            if (out.kind == Kind::Refused && std::isfinite(v)) {
                const QByteArray file =
                    QByteArray(R"({"format": "test-qor-cnc-session/1", "readings": [{"step": )") +
                    QByteArray::number(step) + R"(, "point": ")" + QByteArray(point.c_str()) +
                    R"(", "value": )" + QByteArray::number(v, 'g', 17) + "}]}";
                QVERIFY_THROWS_EXCEPTION(SessionError, parse_session(file));
            }
        }
        for (const diagnosis::Entry& e : b.session().readings)
            QVERIFY2(!refuse_entry(e), e.point.c_str());
        if (i % 500 == 499) {
            keeper.flush();
            std::vector<KeptSession> list = keeper.list();
            QCOMPARE(list.size(), std::size_t(1));
            KeptSession& kept = list[0];
            QVERIFY(!kept.read);
            read_kept(kept);
            QVERIFY2(kept.error.empty(), kept.error.c_str());
            compare_readings(kept.session, b.session());
        }
    }
    keeper.flush();
    QCOMPARE(keeper.state().ok, true);
    const diagnosis::SessionRecord back = load_session(QString::fromStdString(keeper.state().path));
    compare_readings(back, b.session());
}

// What the program knows reaches the session the window judges at once: the simulated board
// is a suspect of a wrong connector reading, an address with no port is too.
void TestBenchSession::context_reaches_the_diagnosis() {
    BenchSession b;
    b.type(1, "LPT:2", "0,02");
    QVERIFY(!parts(b.diagnosis(), 1, "LPT:2").contains("simulated"));
    Context c;
    c.program = "1.0.0.0";
    c.port = "888";
    c.simulated = true;
    c.jog_tick_ms = 5;
    b.set_context(c);
    QCOMPARE(parts(b.diagnosis(), 1, "LPT:2").value(0), QString("simulated"));
    QCOMPARE(b.session().port, std::string("888"));
    QCOMPARE(b.session().jog_tick_ms, std::optional<int>(5));
    c.simulated = false;
    c.port = "956";
    c.port_found = false;
    b.set_context(c);
    const QStringList now = parts(b.diagnosis(), 1, "LPT:2");
    QVERIFY2(!now.contains("simulated") && now.contains("address"), qPrintable(now.join(' ')));
}

// The same readings give the same suspects after the session is written and opened again,
// in a program whose own context differs: the file's context holds until a reading is given.
void TestBenchSession::same_suspects_after_save_and_open() {
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.json");
    BenchSession first(minutes());
    Context sim;
    sim.program = "1.0.0.0";
    sim.port = "888";
    sim.simulated = true;
    first.set_context(sim);
    first.set_supply(11.6);
    first.set_board("№ 7");
    first.type(1, "LPT:2", "0,1");
    first.type(3, "LPT:4", "4,9");
    first.type(14, "VT1:EC", "9,0");
    first.give(15, "M:X+", Value::bad());
    save_session(path, first.session());

    BenchSession second;
    Context real;
    real.port = "0x378";
    real.simulated = false;
    real.port_found = true;
    second.set_context(real);
    second.open(path.toStdString());
    QCOMPARE(second.session().port, std::string("888"));
    QCOMPARE(second.session().supply_volts, 11.6);
    QCOMPARE(second.session().board, std::string("№ 7"));
    QCOMPARE(second.diagnosis().summary(), first.diagnosis().summary());
    for (const diagnosis::Finding& f : first.diagnosis().findings)
        QCOMPARE(parts(second.diagnosis(), f.point->step, f.point->id().c_str()),
                 parts(first.diagnosis(), f.point->step, f.point->id().c_str()));
    QCOMPARE(parts(second.diagnosis(), 1, "LPT:2").value(0), QString("simulated"));
    // A reading given now is taken on this bench: the session follows this program.
    second.type(3, "LPT:4", "4,8");
    QCOMPARE(second.session().port, std::string("0x378"));
    QVERIFY(!parts(second.diagnosis(), 1, "LPT:2").contains("simulated"));
}

void TestBenchSession::supply_data() {
    QTest::addColumn<double>("supply");
    QTest::addColumn<QString>("verdict"); // of 9,0 V on a closed driver
    QTest::newRow("12 V: 9,0 is below 0,8 x 12") << 12.0 << "не определено";
    QTest::newRow("9 V: 9,0 is the supply") << 9.0 << "как ожидалось";
}

// The supply moves the closed driver's band and goes with the session; one outside what a
// file may hold is refused.
void TestBenchSession::supply() {
    QFETCH(double, supply);
    QFETCH(QString, verdict);
    BenchSession b;
    b.type(14, "VT1:EC", "9,0");
    QVERIFY(!b.set_supply(supply));
    QCOMPARE(
        QString::fromStdString(diagnosis::verdict_text(b.diagnosis().find(14, "VT1:EC")->verdict)),
        verdict);
    QCOMPARE(parse_session(session_json(b.session())).supply_volts, supply);
    QVERIFY(b.set_supply(0));
    QVERIFY(b.set_supply(std::nan("")));
    QVERIFY(b.set_supply(101));
    QCOMPARE(b.session().supply_volts, supply);
}

void TestBenchSession::folder_data() {
    QTest::addColumn<QByteArray>("xdg");
    QTest::addColumn<QString>("folder");
    QTest::newRow("XDG_DATA_HOME") << QByteArray("/srv/data") << "/srv/data/test-qor-cnc/sessions";
    QTest::newRow("unset") << QByteArray() << "HOME/.local/share/test-qor-cnc/sessions";
    QTest::newRow("relative: not a base folder")
        << QByteArray("data") << "HOME/.local/share/test-qor-cnc/sessions";
}

// The data folder as the base folder specification puts it, whatever Qt's own settings say.
void TestBenchSession::folder() {
    QFETCH(QByteArray, xdg);
    QFETCH(QString, folder);
    const QByteArray old = qgetenv("XDG_DATA_HOME");
    const QString old_org = QCoreApplication::organizationName();
    QCoreApplication::setOrganizationName("Somebody Else");
    if (xdg.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", xdg);
    const QString got = QString::fromStdString(Keeper::default_folder());
    qputenv("XDG_DATA_HOME", old);
    QCoreApplication::setOrganizationName(old_org);
    QCOMPARE(got, QString(folder).replace("HOME", QDir::homePath()));
    QCOMPARE(QString::fromStdString(Keeper::file_name("2026-12-15T10:04:05")),
             QString("2026-12-15_10-04-05.json"));
}

// A reading is in the session's file, named by its start time, within a second; nothing is
// written for a session that has no reading.
void TestBenchSession::kept_within_a_second() {
    DataHome home;
    Keeper keeper;
    BenchSession b(minutes());
    b.keep_with(&keeper);
    b.set_board("№ 3");
    QTest::qWait(400);
    QCOMPARE(home.files(), QStringList());
    QElapsedTimer clock;
    clock.start();
    b.type(3, "LPT:4", "4,9");
    const QString path = home.sessions() + "/2026-12-15_10-00-00.json";
    while (!file_of(path).contains("4.9") && clock.elapsed() < 5000)
        QTest::qWait(5);
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    const diagnosis::SessionRecord kept = load_session(path);
    QCOMPARE(kept.board, std::string("№ 3"));
    QCOMPARE(kept.started, std::string("2026-12-15T10:00:00"));
    QVERIFY(file_of(path).contains("\"format\": \"test-qor-cnc-session/2\""));
    QCOMPARE(QString::fromStdString(keeper.state().path), path);
}

// A burst of changes makes one or two writes, not one each.
void TestBenchSession::writes_coalesced() {
    DataHome home;
    Keeper keeper(Keeper::default_folder(), 200);
    BenchSession b;
    b.keep_with(&keeper);
    for (int i = 0; i < 200; ++i)
        b.type(3, "LPT:4", QByteArray::number(i % 50).toStdString());
    keeper.flush();
    QVERIFY2(keeper.state().writes <= 2, qPrintable(QString::number(keeper.state().writes)));
    QVERIFY(load_session(QString::fromStdString(keeper.state().path)).readings.at(0).value ==
            Value::of(49));
}

// Readings that never pause (a meter streaming, a reading every 100 ms) are written as they
// come, not held back until they stop: the wait for more counts from the first change
// not yet written.
void TestBenchSession::steady_stream_written_as_it_comes() {
    DataHome home;
    Keeper keeper(Keeper::default_folder(), 200);
    BenchSession b;
    b.keep_with(&keeper);
    QElapsedTimer clock;
    clock.start();
    int typed = 0;
    while (clock.elapsed() < 3000) {
        b.type(3, "LPT:4", QByteArray::number(++typed % 50).toStdString());
        QTest::qWait(100);
    }
    // Every 200 ms a write would make about 14; a busy machine may make fewer.
    const long during = keeper.state().writes;
    QVERIFY2(during >= 3, qPrintable(QString::number(during)));
    QVERIFY(!home.files().isEmpty());
}

// "Новый сеанс": the board's session is closed on disk, the next board's gets a file of its
// own; at the next start there is nothing to go on with but the open one.
void TestBenchSession::new_board_closes_the_session() {
    DataHome home;
    QString first, second;
    {
        Keeper keeper;
        BenchSession b(minutes());
        b.keep_with(&keeper);
        b.set_board("№ 1");
        b.type(3, "LPT:4", "4,9");
        first =
            home.sessions() + "/" + QString::fromStdString(Keeper::file_name(b.session().started));
        b.begin_new();
        QVERIFY(b.session().readings.empty());
        QVERIFY(b.session().board.empty());
        QCOMPARE(b.diagnosis().total(), 0);
        b.type(3, "LPT:4", "0,1");
        second =
            home.sessions() + "/" + QString::fromStdString(Keeper::file_name(b.session().started));
        keeper.flush();
        QCOMPARE(QString::fromStdString(keeper.state().path), second);
    }
    QCOMPARE(home.files().size(), 2);
    QVERIFY(load_session(first).closed);
    QCOMPARE(load_session(first).board, std::string("№ 1"));
    QVERIFY(!load_session(second).closed);
    Keeper next;
    QCOMPARE(QString::fromStdString(next.last_open().value().path), second);
}

void TestBenchSession::offered_unless_closed_data() {
    QTest::addColumn<QByteArray>("newest"); // the newest file, as it lies in the folder
    QTest::addColumn<bool>("offered");
    diagnosis::SessionRecord open;
    open.started = "2026-12-15T11:00:00";
    open.set({1, "LPT:2", Value::of(4.9), {}});
    diagnosis::SessionRecord closed = open;
    closed.closed = true;
    QTest::newRow("closed") << session_json(closed) << false;
    QTest::newRow("open") << session_json(open) << true;
    diagnosis::SessionRecord named = open;
    named.board = "closed";
    named.head.notes = "\n    \"closed\": true,\n";
    QTest::newRow("open, its board and notes saying closed") << session_json(named) << true;
    QTest::newRow("open, written by hand on one line")
        << QByteArray(R"({"format": "test-qor-cnc-session/2", "closed": false, "readings": []})")
        << true;
    QTest::newRow("closed, written by hand on one line")
        << QByteArray(R"({"format": "test-qor-cnc-session/2", "closed": true, "readings": []})")
        << false;
}

// At start the newest session is offered unless it was closed, however its file says so; the
// one before it, open, is offered where the newest is closed.
void TestBenchSession::offered_unless_closed() {
    QFETCH(QByteArray, newest);
    QFETCH(bool, offered);
    DataHome home;
    QDir().mkpath(home.sessions());
    diagnosis::SessionRecord older;
    older.started = "2026-12-15T10:00:00";
    older.set({1, "LPT:2", Value::of(4.9), {}});
    const QString before = home.sessions() + "/2026-12-15_10-00-00.json";
    save_session(before, older);
    const QString path = home.sessions() + "/2026-12-15_11-00-00.json";
    fixtures::write_file(path, newest);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFile::FileModificationTime));
    f.close();
    Keeper keeper;
    const std::optional<KeptSession> last = keeper.last_open();
    QVERIFY(last);
    QCOMPARE(QString::fromStdString(last->path), offered ? path : before);
    QVERIFY(last->read && last->error.empty());
}

void TestBenchSession::last_session_resumed_or_closed_data() {
    QTest::addColumn<bool>("go_on");
    QTest::newRow("go on") << true;
    QTest::newRow("new session") << false;
}

void TestBenchSession::training_faults_described_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("text");
    QTest::newRow("one") << "VT7@open"
                         << "плата «№ 7», 15.12.2026 10:00, 0 показаний, учебная неисправность "
                            "VT7@open";
    QTest::newRow("two") << "GND@open, +12V@9"
                         << "плата «№ 7», 15.12.2026 10:00, 0 показаний, учебные неисправности "
                            "GND@open, +12V@9";
}

// A kept session of a training board, as the list of sessions names it.
void TestBenchSession::training_faults_described() {
    QFETCH(QString, fault);
    QFETCH(QString, text);
    KeptSession kept;
    kept.read = true;
    kept.session.board = "№ 7";
    kept.session.started = "2026-12-15T10:00:00";
    kept.session.fault = fault.toStdString();
    QCOMPARE(QString::fromStdString(describe(kept)), text);
}

// At start the last session not closed is offered by its board, date and readings; going on
// writes into its file, a new session closes it for good.
void TestBenchSession::last_session_resumed_or_closed() {
    QFETCH(bool, go_on);
    DataHome home;
    const QString first = home.sessions() + "/2026-12-15_10-00-00.json";
    {
        Keeper keeper;
        BenchSession b(minutes());
        b.keep_with(&keeper);
        b.set_board("№ 7");
        b.type(1, "LPT:2", "4,9");
        b.type(3, "LPT:4", "0,1");
        keeper.flush();
    } // the program ends without closing the session
    QString offered;
    {
        Keeper keeper;
        BenchSession b(minutes());
        b.keep_with(&keeper);
        b.resume_or_close_last([&](const KeptSession& last) {
            offered = QString::fromStdString(describe(last));
            return go_on;
        });
        QCOMPARE(offered, QString("плата «№ 7», 15.12.2026 10:00, 2 показания"));
        QCOMPARE(b.session().readings.size(), std::size_t(go_on ? 2 : 0));
        b.type(5, "LPT:6", "4,8");
        keeper.flush();
        QCOMPARE(QString::fromStdString(keeper.state().path) == first, go_on);
    }
    const diagnosis::SessionRecord kept = load_session(first);
    QCOMPARE(kept.readings.size(), std::size_t(go_on ? 3 : 2));
    QCOMPARE(kept.closed, !go_on);
    QCOMPARE(home.files().size(), go_on ? 1 : 2);
    // The session written last is the one offered next.
    Keeper keeper;
    const std::optional<KeptSession> next = keeper.last_open();
    QVERIFY(next);
    QCOMPARE(next->session.readings.size(), std::size_t(go_on ? 3 : 1));
}

// A second copy of the program (here a second keeper, with a lock of its own) is not offered
// the first one's session, cannot open it, and writes its readings into a file of its own.
void TestBenchSession::second_copy_stays_out() {
    DataHome home;
    Keeper one;
    BenchSession first(minutes());
    first.keep_with(&one);
    first.type(1, "LPT:2", "4,9");
    one.flush();
    const std::string held = one.state().path;

    Keeper two;
    QVERIFY(!two.last_open());
    const std::vector<KeptSession> listed = two.list();
    QCOMPARE(listed.size(), std::size_t(1));
    QVERIFY(listed[0].held_elsewhere);
    BenchSession second(minutes()); // begins in the same minute as the first
    second.keep_with(&two);
    try {
        second.open(held);
        QFAIL("opened a session another copy holds");
    } catch (const SessionError& e) {
        QVERIFY2(QString(e.what()).contains("open in another running copy"), e.what());
    }
    second.type(1, "LPT:2", "0,1");
    two.flush();
    QVERIFY(two.state().path != held);
    QCOMPARE(home.files(), QStringList({"2026-12-15_10-00-00.json", "2026-12-15_10-00-00_2.json"}));
    QVERIFY(load_session(QString::fromStdString(held)).readings.at(0).value == Value::of(4.9));
}

// A file opened from elsewhere becomes a kept session of its own; the file is left as it was.
void TestBenchSession::file_from_elsewhere_kept_apart() {
    DataHome home;
    QTemporaryDir mail;
    const QString sent = mail.filePath("from a customer.json");
    const QByteArray bytes = R"({"format": "test-qor-cnc-session/1", "port": "888",
        "readings": [{"step": 3, "point": "LPT:4", "value": 0.02}]})";
    fixtures::write_file(sent, bytes);
    Keeper keeper;
    BenchSession b(minutes());
    b.keep_with(&keeper);
    b.open(sent.toStdString());
    b.type(5, "LPT:6", "4,9");
    keeper.flush();
    QCOMPARE(file_of(sent), bytes);
    QCOMPARE(home.files(), QStringList{"2026-12-15_10-01-00.json"});
    const diagnosis::SessionRecord kept = load_session(QString::fromStdString(keeper.state().path));
    QCOMPARE(kept.readings.size(), std::size_t(2));
}

void TestBenchSession::refused_file_keeps_the_session_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("message");
    const QByteArray head = R"({"format": "test-qor-cnc-session/2", "readings": )";
    QTest::newRow("not JSON") << QByteArray("{\"format\": ") << "not JSON";
    QTest::newRow("unknown point") << head + R"([{"step": 3, "point": "LPT:18", "value": 0}]})"
                                   << "reading 1: step 3 has no point \"LPT:18\"";
    QTest::newRow("twice") << head + R"([{"step": 3, "point": "LPT:4", "value": 1},
                                         {"step": 3, "point": "LPT:4", "value": 2}]})"
                           << "reading 2: step 3, LPT:4 was already read in reading 1";
    QTest::newRow("out of range") << head + R"([{"step": 3, "point": "LPT:4", "value": 1e5}]})"
                                  << "reading 1: a reading of 100000,00 V is outside ±100 V";
    QTest::newRow("1e999") << head + R"([{"step": 3, "point": "LPT:4", "value": 1e999}]})"
                           << "not JSON: illegal number";
    QTest::newRow("null") << head + R"([{"step": 3, "point": "LPT:4", "value": null}]})"
                          << "reading 1: \"value\" must be volts or \"ok\" or \"bad\"";
    QTest::newRow("ohms as text")
        << head + R"([{"step": 15, "point": "M:X+", "value": "ok", "ohms": "0.4"}]})"
        << "reading 1: \"ohms\" must be a number";
    QTest::newRow("source") << head + R"([{"step": 3, "point": "LPT:4", "value": 1,
                                           "source": "guess"}]})"
                            << "reading 1: \"source\" must be \"hand\" or \"meter\"";
}

// A bad file is refused with the entry named and nothing of it is taken: the session shown
// and its kept file stay as they were, and the next reading goes on into that file.
void TestBenchSession::refused_file_keeps_the_session() {
    QFETCH(QByteArray, json);
    QFETCH(QString, message);
    DataHome home;
    QTemporaryDir mail;
    const QString bad = mail.filePath("bad.json");
    fixtures::write_file(bad, json);
    Keeper keeper;
    BenchSession b(minutes());
    b.keep_with(&keeper);
    b.type(1, "LPT:2", "4,9");
    keeper.flush();
    const QString kept = QString::fromStdString(keeper.state().path);
    const QByteArray before = file_of(kept);
    try {
        b.open(bad.toStdString());
        QFAIL("a bad file was opened");
    } catch (const SessionError& e) {
        QVERIFY2(QString(e.what()).startsWith(bad + ": " + message), e.what());
    }
    keeper.flush();
    QCOMPARE(file_of(kept), before);
    QCOMPARE(b.session().readings.size(), std::size_t(1));
    b.type(3, "LPT:4", "4,8");
    keeper.flush();
    QCOMPARE(QString::fromStdString(keeper.state().path), kept);
    QCOMPARE(load_session(kept).readings.size(), std::size_t(2));
}

// With the disk full, the keeper says so and the session goes on taking readings; the last
// good file stays whole, and once there is room again everything is written without a new
// reading.
void TestBenchSession::full_disk_keeps_the_last_file() {
    DataHome home;
    Keeper keeper(Keeper::default_folder(), 20);
    std::atomic<int> told{0};
    keeper.on_state([&](const Keeper::State&) { ++told; });
    BenchSession b;
    b.keep_with(&keeper);
    b.type(1, "LPT:2", "4,9");
    keeper.flush();
    const QString path = QString::fromStdString(keeper.state().path);
    const QByteArray good = file_of(path);
    {
        fixtures::FullDisk full(std::size_t(good.size()) + 16);
        b.type(3, "LPT:4", "4,8");
        b.type(5, "LPT:6", "4,7");
        keeper.flush();
        const Keeper::State state = keeper.state();
        QVERIFY(!state.ok);
        QCOMPARE(QString::fromStdString(state.error), "cannot write " + path + ": File too large");
        QCOMPARE(file_of(path), good);
        QCOMPARE(b.session().readings.size(), std::size_t(3));
        QCOMPARE(QDir(home.sessions()).entryList(QDir::Files),
                 QStringList({QFileInfo(path).fileName(), QFileInfo(path).fileName() + ".lock"}));
    }
    QTRY_VERIFY_WITH_TIMEOUT(keeper.state().ok, 5000);
    QCOMPARE(load_session(path).readings.size(), std::size_t(3));
    QVERIFY(told >= 3); // named, failed, written again
}

QTEST_GUILESS_MAIN(TestBenchSession)
#include "test_bench_session.moc"
