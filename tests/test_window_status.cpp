#include "status/window_status.h"

#include <QtTest>

using namespace qor;

namespace {

using Change = WindowStatus::Change;
using Poll = WindowStatus::Poll;

const QString kWhy = "Плата не подключена: в компьютере нет параллельного порта.\nБайты идут на "
                     "имитацию платы.";
const QString kParse = "'x' is not a valid integer value.";
const QString kNoPort = "No access to the parallel port at 0x378: /dev/parport0: the printer "
                        "driver lp holds it (unload it with 'sudo rmmod lp')";

// One event: "sim" (with the reason), "real", "fail" (with the message), "ok".
struct Event {
    QString kind;
    QString text;
};
using Events = QList<Event>;

Change apply(WindowStatus& status, const Event& e) {
    if (e.kind == "sim")
        return status.set_simulated(e.text);
    if (e.kind == "real")
        return status.set_simulated(QString());
    if (e.kind == "fail")
        return status.tick_ended(e.text);
    return status.tick_ended(QString());
}

} // namespace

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
    QTest::newRow("real port") << Events{{"real", {}}} << Change::Shown << plain << QString()
                               << false;
    QTest::newRow("simulated note")
        << Events{{"sim", kWhy}} << Change::Shown << noted << kWhy << false;
    QTest::newRow("tick error") << Events{{"fail", kParse}} << Change::Marked
                                << plain + " — " + kParse << kParse << true;
    QTest::newRow("same error again: nothing to redo")
        << Events{{"fail", kParse}, {"fail", kParse}} << Change::None << plain + " — " + kParse
        << kParse << true;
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
    QTest::newRow("simulated while marked: shown once the error clears")
        << Events{{"fail", kParse}, {"sim", kWhy}} << Change::None << plain + " — " + kParse
        << kParse << true;
    QTest::newRow("back to a real port")
        << Events{{"sim", kWhy}, {"real", {}}} << Change::Shown << plain << QString() << false;
}

void TestWindowStatus::after_events() {
    QFETCH(Events, events);
    QFETCH(Change, last);
    QFETCH(QString, title);
    QFETCH(QString, tooltip);
    QFETCH(bool, marked);
    WindowStatus status;
    Change change = Change::None;
    for (const Event& e : events)
        change = apply(status, e);
    QCOMPARE(change, last);
    QCOMPARE(status.title(), title);
    QCOMPARE(status.tooltip(), tooltip);
    QCOMPARE(status.marked(), marked);
    QCOMPARE(status.tick_error(), marked ? tooltip : QString());
}

// Minimized with the poll running: it stops; restored: one poll at once, then it runs again.
// A poll stopped for another reason is not started by a restore.
void TestWindowStatus::minimized_pauses_the_poll() {
    WindowStatus status;
    QCOMPARE(status.window_state_changed(false, true), Poll::Keep);
    QCOMPARE(status.window_state_changed(true, true), Poll::Stop);
    QCOMPARE(status.window_state_changed(true, false), Poll::Keep); // minimized twice
    QCOMPARE(status.window_state_changed(false, false), Poll::PollNowAndStart);
    QCOMPARE(status.window_state_changed(false, true), Poll::Keep);

    WindowStatus stopped;
    QCOMPARE(stopped.window_state_changed(true, false), Poll::Keep);
    QCOMPARE(stopped.window_state_changed(false, false), Poll::Keep);
}

QTEST_GUILESS_MAIN(TestWindowStatus)
#include "test_window_status.moc"
