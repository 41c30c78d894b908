/*
 * Checks how a session of readings is turned into JSON and back, and how it is kept on disk. Tests
 * of the content build a SessionRecord or a JSON text and pass it through session_json and
 * parse_session in memory; tests of files use save_session, load_session and write_whole in a
 * temporary folder. Three things are held fixed: data survives the trip, the older format name is
 * used whenever it suffices, and bad input or a failed write raises SessionError. Its messages are
 * compared word for word, so a change of wording must be made here as well.
 */
#include "fixtures.h"
#include "full_disk.h"
#include "session/session_file.h"

#include <QtTest>

using namespace qor;
using namespace qor::diagnosis;
using namespace qor::session;

namespace {

// A file that cannot be opened gives an empty array, so a comparison with known contents fails
// instead of passing unnoticed.
QByteArray file_of(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Gives the message with which parse_session refuses the text, or an empty string if it accepts
// it. A test that expects a message therefore also fails when bad input is let through. An
// exception of another type is not caught here.
QString refusal(const QByteArray& json) {
    try {
        parse_session(json);
    } catch (const SessionError& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// Ends right after the "readings" key, so a test appends the list and the closing brace: kHead +
// "[]}" is a whole session.
const QByteArray kHead = R"({"format": "test-qor-cnc-session/1", "readings": )";
// Ends after a comma, so at least one more member and the closing brace must follow.
const QByteArray kHead2 = R"({"format": "test-qor-cnc-session/2", )";

} // namespace

// Each test builds its own record and, where it needs files, its own temporary folder, so no state
// passes from one to the next.
class TestSession : public QObject {
    Q_OBJECT
private slots:
    void round_trip();
    void round_trip_format2();
    void readings_taken_again();
    void repairs_kept();
    void format_written_data();
    void format_written();
    void plain_file();
    void bad_files_data();
    void bad_files();
    void edges_open_data();
    void edges_open();
    void load_names_the_file();
    void too_large_to_be_a_session();
    void full_disk_keeps_the_old_file();
    void read_only_folder();
};

// Goes through a real file, with one reading of each kind of value: positive volts, negative
// volts, "bad" and "ok". Only the first has a time, so an empty time must survive as well.
void TestSession::round_trip() {
    SessionRecord s;
    s.supply_volts = 11.6;
    s.program = "1.0.0.0";
    s.port = "888";
    s.simulated = true;
    // False is not the same as unset here: the field is optional, and the check below expects a
    // value that is present and false.
    s.port_found = false;
    s.set({3, "LPT:4", Value::of(4.87), "2026-12-15T10:00:00"});
    s.set({9, "KT972:EC", Value::of(-0.03), {}});
    s.set({14, "VT12:EC", Value::bad(), {}});
    s.set({15, "M:X+", Value::ok(), {}});
    // Cyrillic letters, angle quotes and a line break inside a string test both the encoding and
    // the escaping of the JSON.
    s.head = {"ООО «Станок», Иванов", "Петров", "кабель свой\nпайка после ремонта"};
    QTemporaryDir dir;
    const QString path = dir.filePath("run.json");
    save_session(path, s);
    const SessionRecord back = load_session(path);
    QVERIFY(back.head == s.head);
    QCOMPARE(back.supply_volts, 11.6);
    QCOMPARE(back.program, std::string("1.0.0.0"));
    QCOMPARE(back.port, std::string("888"));
    QCOMPARE(back.simulated, std::optional<bool>(true));
    QCOMPARE(back.port_found, std::optional<bool>(false));
    // The sizes are compared first because a failed QCOMPARE leaves the test, which keeps the loop
    // from indexing past the end of a shorter list.
    QCOMPARE(back.readings.size(), std::size_t(4));
    for (std::size_t i = 0; i < s.readings.size(); ++i) {
        QCOMPARE(back.readings[i].step, s.readings[i].step);
        QCOMPARE(back.readings[i].point, s.readings[i].point);
        QVERIFY(back.readings[i].value == s.readings[i].value);
        QCOMPARE(back.readings[i].time, s.readings[i].time);
    }
    // Looks at the text itself: if writer and reader both switched to another word, the round trip
    // alone would still succeed.
    QVERIFY(file_of(path).contains(R"("value": "ok")"));
}

// Everything format /2 adds reads back as it was written.
void TestSession::round_trip_format2() {
    SessionRecord s;
    s.started = "2026-12-15T10:00:00";
    s.board = "№ 7, заказ Петрова";
    s.closed = true;
    s.jog_tick_ms = 20;
    s.fault = "VT7@open";
    s.supply_volts = 9;
    // The two readings differ in source, and only the second has ohms, so a field that is dropped
    // or given to the wrong reading shows up.
    s.set({3, "LPT:4", Value::of(4.87), "2026-12-15T10:01:00", Source::Meter});
    s.set({15, "M:X+", Value::bad(), {}, Source::Hand, 1.5e6});
    const QByteArray json = session_json(s);
    QVERIFY(json.contains("\"format\": \"test-qor-cnc-session/2\""));
    const SessionRecord back = parse_session(json);
    QCOMPARE(back.started, s.started);
    QCOMPARE(back.board, s.board);
    QCOMPARE(back.closed, true);
    QCOMPARE(back.jog_tick_ms, std::optional<int>(20));
    QCOMPARE(back.fault, s.fault);
    QCOMPARE(back.supply_volts, 9.0);
    QCOMPARE(back.readings.size(), std::size_t(2));
    QVERIFY(back.readings[0].source == Source::Meter);
    // Ohms never measured must come back as absent, not as 0, because 0 is itself within the range
    // a file may hold.
    QVERIFY(!back.readings[0].ohms);
    QVERIFY(back.readings[1].source == Source::Hand);
    QCOMPARE(back.readings[1].ohms, std::optional<double>(1.5e6));
}

// A point read again: the latest counts, the earlier stay in the file, oldest first, with
// their times; a file of this program's version 1 (no such list) still opens.
void TestSession::readings_taken_again() {
    SessionRecord s;
    s.set({3, "LPT:4", Value::of(0.47), "2026-12-15T10:01:00"});
    // Each retake moves the standing value to the replaced list and takes its place. After 0.47,
    // 4.7 and 4.71 the reading is 4.71 and the list holds 0.47, then 4.7.
    s.retake({3, "LPT:4", Value::of(4.7), "2026-12-15T10:02:00"});
    s.retake({3, "LPT:4", Value::of(4.71), "2026-12-15T10:03:00"});
    s.set({15, "M:X+", Value::ok(), {}});
    const QByteArray json = session_json(s);
    QVERIFY(json.contains("\"format\": \"test-qor-cnc-session/2\""));
    const SessionRecord back = parse_session(json);
    // Two points, not four readings: the replaced values are not counted among the current ones.
    QCOMPARE(back.readings.size(), std::size_t(2));
    QVERIFY(back.find(3, "LPT:4")->value == Value::of(4.71));
    const std::vector<const Entry*> before = back.replaced(3, "LPT:4");
    QCOMPARE(before.size(), std::size_t(2));
    QVERIFY(before[0]->value == Value::of(0.47));
    QCOMPARE(QString::fromStdString(before[0]->time), QString("2026-12-15T10:01:00"));
    QVERIFY(before[1]->value == Value::of(4.7));
    // A point read only once has an empty list of earlier readings, not an error.
    QVERIFY(back.replaced(15, "M:X+").empty());
    // Each replaced reading meets the readings' own checks.
    QCOMPARE(refusal(kHead2 + R"("readings": [], "replaced": [{"step": 3, "point": "M:X+",
                                "value": 1}]})"),
             QString("replaced reading 1: M:X+ is checked with the jog buttons, at step 15"));
    QCOMPARE(refusal(kHead2 + R"("readings": [], "replaced": {}})"),
             QString("\"replaced\" must be a list"));
}

// A repair: its parts, time and the readings it set aside come back as written; the format
// stays the one older versions read (they pass over the list); a bad entry names its repair.
void TestSession::repairs_kept() {
    // One reading stands and two were set aside by the repair, so the counts below show whether
    // the two groups are kept apart in the file.
    SessionRecord s;
    s.set({0, "+5V", Value::of(5.0), "2026-12-19T16:00:00"});
    Repair r{{"VT7", "R:VT7"}, "2026-12-19T16:10:00", {}};
    r.before.push_back({12, "VT7:EC", Value::of(11.8), "2026-12-19T16:05:00"});
    r.before.push_back({15, "M:Y+", Value::bad(), "2026-12-19T16:06:00"});
    s.repairs.push_back(r);
    const QByteArray json = session_json(s);
    QVERIFY(json.contains("\"format\": \"test-qor-cnc-session/2\""));
    const SessionRecord back = parse_session(json);
    // Only the +5V reading is current; the two in the repair's own list must not come back as
    // readings of the board.
    QCOMPARE(back.readings.size(), std::size_t(1));
    QCOMPARE(back.repairs.size(), std::size_t(1));
    QVERIFY(back.repairs[0].parts == r.parts);
    QCOMPARE(QString::fromStdString(back.repairs[0].time), QString("2026-12-19T16:10:00"));
    QCOMPARE(back.repairs[0].before.size(), std::size_t(2));
    QCOMPARE(back.repairs[0].before[0].point, std::string("VT7:EC"));
    QVERIFY(back.repairs[0].before[1].value == Value::bad());
    QCOMPARE(QString::fromStdString(back.repairs[0].before[1].time),
             QString("2026-12-19T16:06:00"));
    QCOMPARE(refusal(kHead2 + R"("readings": [], "repairs": {}})"),
             QString("\"repairs\" must be a list"));
    // A repair has to name at least one part: an empty list is refused with the same message that
    // asks for part names.
    QCOMPARE(refusal(kHead2 + R"("readings": [], "repairs": [{"parts": []}]})"),
             QString("repair 1: \"parts\" must be a list of part names"));
    QCOMPARE(refusal(kHead2 + R"("readings": [], "repairs": [{"parts": ["VT7"],
                                "time": "soon"}]})"),
             QString("repair 1: \"time\" must be a date and time"));
    // The messages nest: the repair's number comes first, then the reading's number within that
    // repair, both counted from 1.
    QCOMPARE(refusal(kHead2 + R"("readings": [], "repairs": [{"parts": ["VT7"], "before":
                                [{"step": 3, "point": "M:X+", "value": 1}]}]})"),
             QString("repair 1: reading 1: M:X+ is checked with the jog buttons, at step 15"));
}

// The first column is the word format_written looks for to add one thing to a plain record. The
// first row's empty word matches none of them, so it tests the plain record itself, the one case
// here that stays at /1.
void TestSession::format_written_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("format");
    QTest::newRow("readings, port, program") << ""
                                             << "test-qor-cnc-session/1";
    QTest::newRow("started") << "started"
                             << "test-qor-cnc-session/2";
    QTest::newRow("board") << "board"
                           << "test-qor-cnc-session/2";
    QTest::newRow("closed") << "closed"
                            << "test-qor-cnc-session/2";
    QTest::newRow("jog tick") << "jog"
                              << "test-qor-cnc-session/2";
    QTest::newRow("fault") << "fault"
                           << "test-qor-cnc-session/2";
    QTest::newRow("supply other than 12") << "supply"
                                          << "test-qor-cnc-session/2";
    QTest::newRow("a meter's reading") << "meter"
                                       << "test-qor-cnc-session/2";
    QTest::newRow("ohms") << "ohms"
                          << "test-qor-cnc-session/2";
    QTest::newRow("a reading taken again") << "again"
                                           << "test-qor-cnc-session/2";
}

// A session holding nothing new is written as /1, which older programs read; anything /1
// cannot hold makes it /2.
void TestSession::format_written() {
    QFETCH(QString, what);
    QFETCH(QString, format);
    // The plain record already holds the program, port, both flags, a timed reading and an "ok",
    // which shows that none of these needs /2. Since a row adds just one thing, a /2 can be due to
    // that thing alone.
    SessionRecord s;
    s.program = "1.0.0.0";
    s.port = "888";
    s.simulated = false;
    s.port_found = true;
    s.set({3, "LPT:4", Value::of(4.9), "2026-12-15T10:01:00"});
    s.set({15, "M:X+", Value::ok(), {}});
    if (what == "started")
        s.started = "2026-12-15T10:00:00";
    if (what == "board")
        s.board = "№ 1";
    if (what == "closed")
        s.closed = true;
    if (what == "jog")
        s.jog_tick_ms = 1;
    if (what == "fault")
        s.fault = "GND";
    if (what == "supply")
        s.supply_volts = 12.5;
    // readings[0] is LPT:4 and readings[1] is M:X+, as they were set above. The fields are changed
    // in place, so no earlier reading is recorded and only the "again" row tests that.
    if (what == "meter")
        s.readings[0].source = Source::Meter;
    if (what == "ohms")
        s.readings[1].ohms = 0.2;
    if (what == "again")
        s.retake({3, "LPT:4", Value::of(4.8), "2026-12-15T10:02:00"});
    // The output is parsed rather than searched as text, so spacing and the order of the keys do
    // not matter.
    const QJsonObject top = QJsonDocument::fromJson(session_json(s)).object();
    QCOMPARE(top.value("format").toString(), format);
}

// The example of the format, without anything the program adds.
void TestSession::plain_file() {
    const SessionRecord s = parse_session(
        R"({"format": "test-qor-cnc-session/1", "supply_volts": 12.0,
            "readings": [{"step": 3, "point": "LPT:4", "value": 4.9},
                         {"step": 15, "point": "M:X+", "value": "ok"}]})");
    QCOMPARE(s.supply_volts, 12.0);
    QCOMPARE(s.readings.size(), std::size_t(2));
    QVERIFY(s.readings[0].value == Value::of(4.9));
    QVERIFY(s.readings[1].value == Value::ok());
    // A flag the file leaves out stays unset, which lets a reader tell "not stated" from false.
    QVERIFY(!s.simulated.has_value());
    QVERIFY(s.program.empty());
    QVERIFY(s.head == SessionRecord::Head{});
    // An empty list of readings is a valid session, and a file without a supply voltage gets the
    // default one.
    QCOMPARE(parse_session(kHead + "[]}").supply_volts, kDefaultSupply);
    // A session without a head is written without one, as older versions wrote it.
    QVERIFY(!session_json(s).contains("customer"));
}

// Each row holds one defect and the full message it must produce. Readings are numbered from 1 in
// the messages, while steps start from 0.
void TestSession::bad_files_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("message");
    QTest::newRow("not JSON") << QByteArray("step 3: 4.9 V") << "not JSON: illegal value at byte 1";
    // The position depends on the length of kHead: it is 49 bytes long and 11 more follow, so byte
    // 60 is the final 3. A change to kHead changes this number.
    QTest::newRow("cut short") << kHead + R"([{"step": 3)"
                               << "not JSON: invalid termination by number at byte 60";
    QTest::newRow("a list") << QByteArray("[]") << "not a session: the file holds no JSON object";
    QTest::newRow("no format") << QByteArray(R"({"readings": []})")
                               << "not a session: no \"format\": \"test-qor-cnc-session/2\"";
    // The refusal names both formats that can be read, so this text has to change whenever a
    // format is added.
    QTest::newRow("unknown format")
        << QByteArray(R"({"format": "test-qor-cnc-session/3", "readings": []})")
        << "unknown format \"test-qor-cnc-session/3\" (this program reads "
           "\"test-qor-cnc-session/1\" and \"test-qor-cnc-session/2\")";
    QTest::newRow("no readings") << QByteArray(R"({"format": "test-qor-cnc-session/1"})")
                                 << "\"readings\" must be a list";
    // Zero is outside the range, while the upper end, 100, belongs to it, as edges_open shows.
    QTest::newRow("supply zero")
        << QByteArray(R"({"format": "test-qor-cnc-session/1", "supply_volts": 0, "readings": []})")
        << "\"supply_volts\" must be volts above 0 and at most 100";
    QTest::newRow("simulated as text")
        << QByteArray(R"({"format": "test-qor-cnc-session/1", "simulated": "yes", "readings": []})")
        << "\"simulated\" must be true or false";
    QTest::newRow("customer as a number")
        << QByteArray(R"({"format": "test-qor-cnc-session/1", "customer": 7, "readings": []})")
        << "\"customer\" must be a string";
    // The first reading is good and the second is one step past the last, so the message must
    // point to reading 2.
    QTest::newRow("unknown step") << kHead + R"([{"step": 3, "point": "LPT:4", "value": 4.9},
                       {"step": 16, "point": "LPT:4", "value": 4.9}]})"
                                  << "reading 2: there is no step 16 (steps are 0 to 15)";
    // A number in JSON may have a fraction; 2.5 must be refused, not rounded to a neighbouring
    // step.
    QTest::newRow("half a step") << kHead + R"([{"step": 2.5, "point": "LPT:3", "value": 1}]})"
                                 << "reading 1: \"step\" must be a whole number";
    // The step exists but the point does not belong to it, which is a different message from that
    // of a step that does not exist.
    QTest::newRow("unknown point") << kHead + R"([{"step": 3, "point": "LPT:18", "value": 0}]})"
                                   << "reading 1: step 3 has no point \"LPT:18\"";
    // Here the point is known but is read at the wrong step, so the message goes on to say at
    // which steps it can be measured.
    QTest::newRow("point the step does not decide")
        << kHead + R"([{"step": 3, "point": "VT6:EC", "value": 0.2}]})"
        << "reading 1: VT6:EC at step 3 holds what an earlier step wrote: measure it at steps 10 "
           "to 14";
    // The value is repeated in the message with a decimal comma and two places: 230 becomes
    // 230,00.
    QTest::newRow("out of range") << kHead + R"([{"step": 14, "point": "VT1:EC", "value": 230}]})"
                                  << "reading 1: a reading of 230,00 V is outside ±100 V";
    // The kind of value depends on the point: a motor check takes only the two words, so even a
    // plausible number is refused.
    QTest::newRow("volts for a motor")
        << kHead + R"([{"step": 15, "point": "M:Y-", "value": 0.5}]})"
        << "reading 1: M:Y- is a yes/no check: \"ok\" or \"bad\", not volts";
    QTest::newRow("other word") << kHead + R"([{"step": 15, "point": "M:Y-", "value": "yes"}]})"
                                << "reading 1: \"value\" must be volts or \"ok\" or \"bad\"";
    // Volts must be a JSON number; the same digits in quotes are treated like any other unknown
    // word.
    QTest::newRow("volts as text") << kHead + R"([{"step": 3, "point": "LPT:4", "value": "4.9"}]})"
                                   << "reading 1: \"value\" must be volts or \"ok\" or \"bad\"";
    // Step and point together identify a reading. The third entry repeats the first, though with
    // another value and not next to it, and the message names both places.
    QTest::newRow("twice") << kHead + R"([{"step": 3, "point": "LPT:4", "value": 4.9},
                       {"step": 4, "point": "LPT:5", "value": 4.9},
                       {"step": 3, "point": "LPT:4", "value": 0.1}]})"
                           << "reading 3: step 3, LPT:4 was already read in reading 1";
    QTest::newRow("entry not an object") << kHead + R"([4.9]})"
                                         << "reading 1: is not an object";
    const QByteArray head2 = R"({"format": "test-qor-cnc-session/2", )";
    QTest::newRow("started not a time")
        << head2 + R"("started": "yesterday", "readings": []})"
        << "\"started\" must be a date and time such as \"2026-12-15T10:00:00\"";
    // 0 and 1001 lie just outside the allowed 1 to 1000; edges_open_data has the two ends
    // themselves.
    QTest::newRow("jog tick zero") << head2 + R"("jog_tick_ms": 0, "readings": []})"
                                   << "\"jog_tick_ms\" must be a whole number of ms from 1 to 1000";
    QTest::newRow("jog tick over") << head2 + R"("jog_tick_ms": 1001, "readings": []})"
                                   << "\"jog_tick_ms\" must be a whole number of ms from 1 to 1000";
    QTest::newRow("supply over") << head2 + R"("supply_volts": 100.5, "readings": []})"
                                 << "\"supply_volts\" must be volts above 0 and at most 100";
    QTest::newRow("closed as text") << head2 + R"("closed": "yes", "readings": []})"
                                    << "\"closed\" must be true or false";
    QTest::newRow("board as number") << head2 + R"("board": 7, "readings": []})"
                                     << "\"board\" must be a string";
    QTest::newRow("unknown source")
        << head2 + R"("readings": [{"step": 3, "point": "LPT:4", "value": 4.9, "source": "x"}]})"
        << "reading 1: \"source\" must be \"hand\" or \"meter\"";
    // The lower limit is 0, so any negative resistance is refused, even when the reading itself is
    // a valid "ok".
    QTest::newRow("negative ohms") << head2 + R"("readings": [{"step": 15, "point": "M:X+",
                                       "value": "ok", "ohms": -0.5}]})"
                                   << "reading 1: \"ohms\" must be from 0 to 1e9";
    QTest::newRow("ohms too large") << head2 + R"("readings": [{"step": 15, "point": "M:X+",
                                       "value": "bad", "ohms": 2e9}]})"
                                    << "reading 1: \"ohms\" must be from 0 to 1e9";
    // Text gets a message about its type, not the one about the range that the two rows above
    // expect.
    QTest::newRow("ohms as text") << head2 + R"("readings": [{"step": 15, "point": "M:X+",
                                       "value": "bad", "ohms": "open"}]})"
                                  << "reading 1: \"ohms\" must be a number";
}

void TestSession::bad_files() {
    QFETCH(QByteArray, json);
    QFETCH(QString, message);
    QCOMPARE(refusal(json), message);
}

// The edges of the ranges the window and the command line offer: files at them open.
void TestSession::edges_open_data() {
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<double>("supply");
    QTest::addColumn<int>("tick");
    // The fields have no comma at their end; edges_open puts it in before "readings".
    QTest::newRow("lowest") << QByteArray(R"("supply_volts": 0.1, "jog_tick_ms": 1)") << 0.1 << 1;
    QTest::newRow("highest") << QByteArray(R"("supply_volts": 100, "jog_tick_ms": 1000)") << 100.0
                             << 1000;
}

void TestSession::edges_open() {
    QFETCH(QByteArray, fields);
    QFETCH(double, supply);
    QFETCH(int, tick);
    const SessionRecord s = parse_session(kHead2 + fields + R"(, "readings": []})");
    QCOMPARE(s.supply_volts, supply);
    QCOMPARE(s.jog_tick_ms, std::optional<int>(tick));
}

// A bad file loads nothing, and the message says which file.
void TestSession::load_names_the_file() {
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.json");
    // The first reading is valid on purpose: the second must still make the whole file fail, with
    // no partly filled session returned.
    fixtures::write_file(path, kHead + R"([{"step": 3, "point": "LPT:4", "value": 4.9},
                                           {"step": 99, "point": "LPT:4", "value": 1}]})");
    try {
        load_session(path);
        // Reached only if load_session did not throw; without it the test would pass when the bad
        // file is accepted.
        QFAIL("a bad file loaded");
    } catch (const SessionError& e) {
        // After the path and a colon comes the same text parse_session gives for this defect.
        QCOMPARE(QString::fromUtf8(e.what()),
                 path + ": reading 2: there is no step 99 (steps are 0 to 15)");
    }
    try {
        // When the file cannot be read at all, the message has another form and ends with the
        // system's own reason.
        load_session(dir.filePath("missing.json"));
        QFAIL("a missing file loaded");
    } catch (const SessionError& e) {
        QCOMPARE(QString::fromUtf8(e.what()),
                 "cannot read " + dir.filePath("missing.json") + ": No such file or directory");
    }
}

// A write that the disk cuts short leaves the file that was there, and says why.
// Something far larger than any session is refused, whether its size shows beforehand or
// only as it is read (a device that never ends).
void TestSession::too_large_to_be_a_session() {
    QTemporaryDir dir;
    const QString large = dir.filePath("large.json");
    {
        // The inner block closes the file before load_session opens it by name.
        QFile f(large);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Sets the length without writing data. 17 x 1024 x 1024 is 17825792, the size the message
        // must report, one MiB above the limit of 16777216.
        QVERIFY(f.resize(17 * 1024 * 1024));
    }
    // The large file shows its size beforehand, so the exact figure is reported. /dev/zero reports
    // no length and never ends, so it can only be refused once reading has passed the limit, and
    // the message says "over".
    for (const auto& [path, why] :
         {std::pair{large, QString(": not a session, 17825792 bytes")},
          std::pair{QString("/dev/zero"), QString(": not a session, over 16777216 bytes")}}) {
        try {
            load_session(path);
            QFAIL(qPrintable(path + " loaded"));
        } catch (const SessionError& e) {
            QCOMPARE(QString::fromUtf8(e.what()), path + why);
        }
    }
}

void TestSession::full_disk_keeps_the_old_file() {
    QTemporaryDir dir;
    const QString path = dir.filePath("report.pdf");
    fixtures::write_file(path, "the old report");
    try {
        // Lives only inside the try block: it is destroyed as the exception leaves, before the
        // handler and the checks below run.
        fixtures::FullDisk full(4096);
        // 1 << 20 is 1048576 bytes, far above the 4096 given to FullDisk, so the write must break
        // off part way.
        write_whole(path, QByteArray(1 << 20, 'x'));
        QFAIL("a write past the limit succeeded");
    } catch (const SessionError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), "cannot write " + path + ": File too large");
    }
    QCOMPARE(file_of(path), QByteArray("the old report"));
    // The old report must be the only file listed, so a half-written one left beside it under
    // another name would fail here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"report.pdf"});
    // The same path can be written again afterwards, and this time the contents are replaced.
    write_whole(path, "the new one");
    QCOMPARE(file_of(path), QByteArray("the new one"));
}

// Saving puts a new file beside the old one and then replaces it, so the rights of the folder
// decide, not those of the file.
void TestSession::read_only_folder() {
    QTemporaryDir dir;
    const QString path = dir.filePath("run.json");
    fixtures::write_file(path, "old");
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                          QFile::ExeOther | QFile::WriteOther);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther |
                                    QFile::WriteOther);
    // Writable as a file, to its owner and to others, but the folder refuses the new file
    // beside it that replaces it.
    QFile::setPermissions(dir.path(),
                          QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    // Declared outside the block so that the result can be compared after the user and the
    // folder's rights are back to normal. It stays empty if the save succeeds, and the comparison
    // then fails.
    QString message;
    {
        // Permission bits do not stop the superuser, so the save has to run as an ordinary user;
        // the next line makes sure that it does.
        fixtures::AsOrdinaryUser user;
        QVERIFY(user.ordinary());
        try {
            save_session(path, SessionRecord{});
        } catch (const SessionError& e) {
            message = QString::fromUtf8(e.what());
        }
    }
    // Gives the owner write access again, without which QTemporaryDir could not delete the file in
    // the folder when the test ends.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(message, "cannot write " + path + ": Permission denied");
    // The refused save must leave the earlier contents whole, neither emptied nor partly
    // overwritten.
    QCOMPARE(file_of(path), QByteArray("old"));
}

QTEST_APPLESS_MAIN(TestSession)
#include "test_session.moc"
