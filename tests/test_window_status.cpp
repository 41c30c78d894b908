/*
 * Feeds WindowStatus short lists of events, with no window or timer involved, and checks the texts
 * and the mark a window would show after them. Each table row is replayed on a fresh object
 * through apply(), which turns an event into one call. Only the Change returned by the last event
 * is compared, together with the final title, tooltip, mark and tick error. A separate test passes
 * minimize and restore through one object in sequence, because the answer to a restore depends on
 * what was returned before it.
 */
#include "status/window_status.h"

#include <QtTest>

using namespace qor;

namespace {

using Change = WindowStatus::Change;
using Poll = WindowStatus::Poll;

// Two lines of text: the rows expect it whole in the tooltip, while the title carries only its own
// short note about the simulation.
const QString kWhy = "Плата не подключена: в компьютере нет параллельного порта.\nБайты идут на "
                     "имитацию платы.";
const QString kParse = "'x' is not a valid integer value.";
const QString kNoPort = "No access to the parallel port at 0x378: /dev/parport0: the printer "
                        "driver lp holds it (unload it with 'sudo rmmod lp')";

// Two messages that differ only in the quoted text, so a row can tell whether an old message was
// replaced after retyping.
const QString kAb = "'ab' is not a valid integer value.";
const QString kAbc = "'abc' is not a valid integer value.";
const QString kList = "Параллельные порты (правая кнопка мыши — выбрать):";
// 0x378 is 888 and 0x278 is 632; the tooltip list is expected to give both notations, the title
// only the decimal one for ports.
const WindowStatus::PortEntry kLpt1{"parport0", 0x378};
const WindowStatus::PortEntry kLpt2{"parport1", 0x278};

// One event: "sim" (with the reason), "real", "fault" (the training fault), "fail" (with the
// message), "ok", "ports", "box" (the box retyped: the failure to read it, or the address and
// whether it answers).
struct Event {
    QString kind;
    // The defaults let a row name only the members it needs; {"fail", kParse} fills kind and text
    // by position.
    QString text = {};
    QList<WindowStatus::PortEntry> ports = {};
    // Left empty when the box could not be read; text then holds the failure message.
    std::optional<int> address = {};
    // True unless a row says otherwise, so at_888 counts as a port that answers.
    bool answers = true;
};
using Events = QList<Event>;

Change apply(WindowStatus& status, const Event& e) {
    if (e.kind == "sim")
        return status.set_simulated(e.text);
    // An empty reason is how a real port is reported through the same call as a simulated one.
    if (e.kind == "real")
        return status.set_simulated(QString());
    if (e.kind == "fault")
        return status.set_fault(e.text);
    if (e.kind == "fail")
        return status.tick_ended(e.text);
    if (e.kind == "ports")
        return status.set_ports(e.ports);
    if (e.kind == "box")
        return status.box_changed(e.text, e.address, e.answers);
    // Reached by "ok", and by any misspelt kind as well: an empty message means the tick
    // succeeded.
    return status.tick_ended(QString());
}

} // namespace

// Lets QList<Event> travel through the QVariant-based test table, which addColumn and QFETCH need.
Q_DECLARE_METATYPE(Event)
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(Poll)

class TestWindowStatus : public QObject {
    Q_OBJECT
private slots:
    void after_events_data();
    void after_events();
    void minimized_pauses_the_poll();
};

void TestWindowStatus::after_events_data() {
    QTest::addColumn<Events>("events");
    QTest::addColumn<Change>("last"); // what the last event asks the window to redo
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<bool>("marked");
    const QString plain = "test-qor-cnc";
    const QString noted = "test-qor-cnc — плата не подключена (имитация)";

    QTest::newRow("start") << Events{} << Change::None << plain << QString() << false;
    // Shown is expected although title and tooltip are the same as at the start.
    QTest::newRow("real port") << Events{{"real", {}}} << Change::Shown << plain << QString()
                               << false;
    QTest::newRow("simulated note")
        << Events{{"sim", kWhy}} << Change::Shown << noted << kWhy << false;
    QTest::newRow("tick error") << Events{{"fail", kParse}} << Change::Marked
                                << plain + " — " + kParse << kParse << true;
    QTest::newRow("same error again: nothing to redo")
        << Events{{"fail", kParse}, {"fail", kParse}} << Change::None << plain + " — " + kParse
        << kParse << true;
    // Marked is only for going from unmarked to marked; a different message on a marked box gives
    // Remarked.
    QTest::newRow("another error: no second pop-up")
        << Events{{"fail", kParse}, {"fail", kNoPort}} << Change::Remarked
        << plain + " — " + kNoPort << kNoPort << true;
    QTest::newRow("error cleared")
        << Events{{"fail", kParse}, {"ok", {}}} << Change::Cleared << plain << QString() << false;
    QTest::newRow("success without an error: nothing to redo")
        << Events{{"ok", {}}} << Change::None << plain << QString() << false;
    QTest::newRow("no port at the address, simulated board: the error takes the note's place")
        << Events{{"sim", kWhy}, {"fail", kNoPort}} << Change::Marked << plain + " — " + kNoPort
        << kNoPort << true;
    QTest::newRow("note comes back once the error clears")
        << Events{{"sim", kWhy}, {"fail", kNoPort}, {"ok", {}}} << Change::Cleared << noted << kWhy
        << false;
    // The error hides the note, so nothing visible changes and None is expected, but the reason
    // must still be kept for when the error clears.
    QTest::newRow("simulated while marked: shown once the error clears")
        << Events{{"fail", kParse}, {"sim", kWhy}} << Change::None << plain + " — " + kParse
        << kParse << true;
    // Order in the title: program name, training fault, then the note. The tooltip does not
    // mention the fault.
    QTest::newRow("a training fault is named, simulated")
        << Events{{"sim", kWhy}, {"fault", "VT7@open"}} << Change::Shown
        << "test-qor-cnc — учебная неисправность VT7@open — плата не подключена (имитация)" << kWhy
        << false;
    QTest::newRow("two training faults are named")
        << Events{{"sim", kWhy}, {"fault", "GND@open, +12V@9"}} << Change::Shown
        << "test-qor-cnc — учебные неисправности GND@open, +12V@9 — плата не подключена (имитация)"
        << kWhy << false;
    // The error replaces only the simulation note; the fault stays in front of it.
    QTest::newRow("a training fault is named while marked too")
        << Events{{"sim", kWhy}, {"fault", "+12V@9"}, {"fail", kNoPort}} << Change::Marked
        << "test-qor-cnc — учебная неисправность +12V@9 — " + kNoPort << kNoPort << true;
    QTest::newRow("back to a real port")
        << Events{{"sim", kWhy}, {"real", {}}} << Change::Shown << plain << QString() << false;

    const Event ports{.kind = "ports", .ports = {kLpt1}};
    const Event two_ports{.kind = "ports", .ports = {kLpt1, kLpt2}};
    const Event at_0x300{.kind = "box", .address = 0x300, .answers = false};
    const Event at_888{.kind = "box", .address = 888};
    const QString list = kList + "\nparport0 — 0x378 — 888";
    const QString no_port = "нет порта по адресу 0x300; порты: 888";
    QTest::newRow("ports listed in the tooltip")
        << Events{ports} << Change::Shown << plain << list << false;
    // An address without a port changes title and tooltip but does not mark the box; in the
    // tooltip the note stands above the port list.
    QTest::newRow("no port at the address")
        << Events{ports, at_0x300} << Change::Shown << plain + " — " + no_port
        << no_port + "\n" + list << false;
    QTest::newRow("no port at the address, several ports: all named")
        << Events{two_ports, at_0x300} << Change::Shown
        << plain + " — нет порта по адресу 0x300; порты: 888, 632"
        << "нет порта по адресу 0x300; порты: 888, 632\n" + list + "\nparport1 — 0x278 — 632"
        << false;
    QTest::newRow("no port at the address, none detected")
        << Events{at_0x300} << Change::Shown
        << plain + " — нет порта по адресу 0x300; параллельных портов не найдено"
        << "нет порта по адресу 0x300; параллельных портов не найдено" << false;
    // -1 seen as an unsigned 32-bit number is 0xFFFFFFFF.
    QTest::newRow("an address beyond the bus, in hex as it wraps")
        << Events{{.kind = "box", .address = -1, .answers = false}} << Change::Shown
        << plain + " — нет порта по адресу 0xFFFFFFFF; параллельных портов не найдено"
        << "нет порта по адресу 0xFFFFFFFF; параллельных портов не найдено" << false;
    QTest::newRow("the same address again: nothing to redo")
        << Events{ports, at_0x300, at_0x300} << Change::None << plain + " — " + no_port
        << no_port + "\n" + list << false;
    QTest::newRow("retyped to a port: the title is plain again")
        << Events{ports, at_0x300, at_888} << Change::Shown << plain << list << false;
    // The error pushes the no-port note out of the tooltip too, while the port list stays below
    // it.
    QTest::newRow("a tick error takes the no-port note's place")
        << Events{ports, at_0x300, {"fail", kNoPort}} << Change::Marked << plain + " — " + kNoPort
        << kNoPort + "\n" + list << true;
    QTest::newRow("simulated board: every address answers, the title stays")
        << Events{{"sim", kWhy}, {.kind = "box", .address = 0x300}} << Change::None << noted << kWhy
        << false;
    // The box event carries no address, so its text is the new failure; the box was already
    // marked, hence Remarked and not Marked.
    QTest::newRow("retyped: the old tick message goes with the old text")
        << Events{{"fail", kAb}, {"box", kAbc}} << Change::Remarked << plain + " — " + kAbc << kAbc
        << true;
    // The readable address clears the mark by itself, with no successful tick in between.
    QTest::newRow("retyped to an address: the mark goes")
        << Events{{"fail", kAb}, at_888} << Change::Cleared << plain << QString() << false;
    QTest::newRow("retyped to no address: marked at once")
        << Events{ports, at_888, {"box", kAb}} << Change::Marked << plain + " — " + kAb
        << kAb + "\n" + list << true;
}

void TestWindowStatus::after_events() {
    QFETCH(Events, events);
    QFETCH(Change, last);
    QFETCH(QString, title);
    QFETCH(QString, tooltip);
    QFETCH(bool, marked);
    WindowStatus status;
    // Stays None for the "start" row, whose event list is empty.
    Change change = Change::None;
    for (const Event& e : events)
        change = apply(status, e);
    QCOMPARE(change, last);
    QCOMPARE(status.title(), title);
    QCOMPARE(status.tooltip(), tooltip);
    QCOMPARE(status.marked(), marked);
    // A tick error must be present exactly when the box is marked, including errors that came from
    // retyping.
    QCOMPARE(status.tick_error().isEmpty(), !marked);
    // Bites only in marked rows, where the message must come first in the tooltip; every string
    // starts with an empty one.
    QVERIFY(tooltip.startsWith(status.tick_error()));
}

// Minimized with the poll running: it stops; restored: one poll at once, then it runs again.
// A poll stopped for another reason is not started by a restore.
void TestWindowStatus::minimized_pauses_the_poll() {
    // The first argument is whether the window is minimized, the second whether the poll is
    // running at that moment.
    WindowStatus status;
    QCOMPARE(status.window_state_changed(false, true), Poll::Keep);
    QCOMPARE(status.window_state_changed(true, true), Poll::Stop);
    QCOMPARE(status.window_state_changed(true, false), Poll::Keep); // minimized twice
    // The earlier Stop must still be remembered here, although the repeated minimize in between
    // reported the poll as not running.
    QCOMPARE(status.window_state_changed(false, false), Poll::PollNowAndStart);
    QCOMPARE(status.window_state_changed(false, true), Poll::Keep);

    // A fresh object, which has never answered Stop, so its restore has no poll to resume.
    WindowStatus stopped;
    QCOMPARE(stopped.window_state_changed(true, false), Poll::Keep);
    QCOMPARE(stopped.window_state_changed(false, false), Poll::Keep);
}

// Runs on a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestWindowStatus)
#include "test_window_status.moc"
