/*
 * Walks StepNavigator through steps 0 to 15 and checks the order of its effects. One Recorder
 * serves as both display and port, so screen updates and port writes land in a single event list.
 * Entering a step sets the number and text, then the picture, then the jog controls, and writes to
 * the port last. An error therefore leaves the later stages untouched, which the failure tests
 * rely on. The fixture is rebuilt for each test, with real picture files in a folder that a test
 * can damage.
 */
#include "fixtures.h"
#include "port/address.h"
#include "port/memory_port.h"
#include "procedure/bitmap.h"
#include "procedure/navigator.h"

#include <QtTest>

using namespace qor;

namespace {

// Records what the window is asked to do and what reaches the port, in one sequence.
class Recorder : public StepDisplay, public PortIo {
public:
    void set_instructions(const QStringList& lines) override {
        text = lines;
        // Only the line count goes into the event; the lines themselves stay in text.
        events << QString("text %1").arg(lines.size());
    }
    void set_step_number(const QString& caption) override {
        number = caption;
        events << "number " + caption;
    }
    void show_picture(const QImage& image) override {
        picture = image;
        // The top-left pixel, in hexadecimal, identifies the picture. The null check comes first
        // because an empty image has no pixel to read.
        events << (image.isNull() ? QString("picture empty")
                                  : QString("picture %1").arg(image.pixel(0, 0), 0, 16));
    }
    void show_jog_controls(bool visible) override {
        jog = visible;
        events << QString("jog %1").arg(visible);
    }
    int Inp32(int port) override { return memory.Inp32(port); }
    void Out32(int port, int value) override {
        memory.Out32(port, value);
        // Masked to the byte the port would hold, so expected events are written as 0 to 255.
        events << QString("out %1 %2").arg(port).arg(value & 0xFF);
    }

    QStringList events;
    QStringList text;
    QString number;
    QImage picture;
    bool jog = true; // the designed state before any step
    MemoryPort memory;
};

// Must format exactly as show_picture does, since the expected event lists are compared as
// strings.
QString pixel_of(int step) {
    return QString("picture %1").arg(fixtures::step_picture(step).pixel(0, 0), 0, 16);
}

} // namespace

class TestNavigator : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void start_enters_step_zero();
    void walk_forward_and_back();
    void ends_reenter_their_step();
    void missing_picture_stops_entry();
    void failures_at_step_ten_data();
    void failures_at_step_ten();
    void zero_length_picture_goes_on();
    void start_without_pictures();
    void box_breaks_between_two_writes();
    void destroy_writes_nothing();

private:
    std::unique_ptr<fixtures::PictureFolder> folder;
    std::unique_ptr<Recorder> rec;
    std::function<std::string()> box;
    std::unique_ptr<Port> port;
    std::unique_ptr<StepNavigator> nav;
};

void TestNavigator::init() {
    folder = std::make_unique<fixtures::PictureFolder>();
    rec = std::make_unique<Recorder>();
    box = [] { return std::string("888"); };
    // Calls through the box member at each read instead of copying it, so a test can assign a new
    // box while the navigator is running.
    port = std::make_unique<Port>(*rec, [this] { return box(); });
    nav = std::make_unique<StepNavigator>(*rec, *port);
}

// Destroys users before what they use: the navigator refers to the recorder and port, and the port
// to the recorder.
void TestNavigator::cleanup() {
    nav.reset();
    port.reset();
    rec.reset();
    folder.reset();
}

void TestNavigator::start_enters_step_zero() {
    nav->start();
    QCOMPARE(nav->step_no(), 0);
    QCOMPARE(rec->events, QStringList({"number 0", "text 4", pixel_of(0), "jog 0", "out 888 0"}));
    QCOMPARE(rec->text.first(),
             "Проверка работоспособности контроллера QOR-cnc собранного на плате LX-204");
    QCOMPARE(rec->memory.value_at(0x378), 0);
}

void TestNavigator::walk_forward_and_back() {
    nav->start();
    // Forgets the 0 written on entering step 0, so the list below starts with step 1.
    rec->memory.clear_log();
    for (int n = 1; n <= 15; ++n) {
        nav->next();
        QCOMPARE(nav->step_no(), n);
        QCOMPARE(rec->number, QString::number(n));
        QCOMPARE(rec->picture.pixel(0, 0), fixtures::step_picture(n).pixel(0, 0));
        QCOMPARE(rec->jog, n == 15);
    }
    // Steps 1 to 8 raise one bit each and step 9 writes 0. Steps 10 to 14 write a pair, such as
    // 0x71 then 0, and step 15 writes nothing, which makes 19 bytes in all.
    const std::vector<std::uint8_t> forward{1, 2,    4, 8,    16, 32,   64, 128,  0, 0x71,
                                            0, 0x72, 0, 0x74, 0,  0x78, 0,  0x70, 0};
    QVERIFY(rec->memory.writes_to(0x378) == forward);

    rec->memory.clear_log();
    for (int n = 14; n >= 0; --n) {
        nav->back();
        QCOMPARE(nav->step_no(), n);
    }
    // Steps run backwards, but inside a step the pair keeps its order: step 14 still sends 0x70
    // before 0. The last 0 belongs to step 0.
    const std::vector<std::uint8_t> back{0x70, 0,   0x78, 0,  0x74, 0, 0x72, 0, 0x71, 0,
                                         0,    128, 64,   32, 16,   8, 4,    2, 1,    0};
    QVERIFY(rec->memory.writes_to(0x378) == back);
    QVERIFY(!rec->jog);
}

// Going past either end enters the same step again in full. At step 0 that repeats the write of 0;
// at step 15 there is no write to repeat.
void TestNavigator::ends_reenter_their_step() {
    nav->start();
    rec->events.clear();
    nav->back();
    QCOMPARE(rec->events, QStringList({"number 0", "text 4", pixel_of(0), "jog 0", "out 888 0"}));
    for (int n = 0; n < 15; ++n)
        nav->next();
    rec->events.clear();
    nav->next();
    QCOMPARE(nav->step_no(), 15);
    QCOMPARE(rec->events, QStringList({"number 15", "text 5", pixel_of(15), "jog 1"}));
}

void TestNavigator::missing_picture_stops_entry() {
    nav->start();
    QFile::remove(folder->path(1));
    rec->events.clear();
    try {
        nav->next();
        QFAIL("entered a step whose picture is missing");
    } catch (const FileOpenError& e) {
        QVERIFY(QString(e.what()).contains("img/sh1.bmp"));
    }
    // Text and number changed; the previous picture, jog controls and port did not.
    QCOMPARE(rec->events, QStringList({"number 1", "text 5"}));
    QCOMPARE(rec->picture.pixel(0, 0), fixtures::step_picture(0).pixel(0, 0));
    // The navigator's own bitmap is already gone although the display still shows the old one. The
    // step number has also moved on, so a failed entry is not rolled back.
    QVERIFY(nav->bmp().isNull());
    QCOMPARE(nav->step_no(), 1);
}

void TestNavigator::failures_at_step_ten_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    const QByteArray good = fixtures::bmp_bytes(fixtures::step_picture(10));
    // Losing three bytes at the end leaves the header intact, so the failure comes while reading
    // pixels. The plain text below fails earlier, as it is no bitmap at all.
    QTest::newRow("cut short") << good.left(good.size() - 3) << "Stream read error";
    QTest::newRow("text") << QByteArray("no picture here, just a note\n")
                          << "Bitmap image is not valid";
}

void TestNavigator::failures_at_step_ten() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    nav->start();
    for (int n = 0; n < 14; ++n)
        nav->next(); // step 14 shows the jog controls hidden
    nav->next();     // step 15 shows them
    // Replaced only now, because the way up had to pass through step 14 with a good picture.
    folder->replace(14, bytes);
    rec->events.clear();
    try {
        nav->back();
        QFAIL("entered step 14 with a broken picture");
    } catch (const PictureError& e) {
        QCOMPARE(QString(e.what()), message);
    }
    QCOMPARE(rec->events, QStringList({"number 14", "text 7"}));
    QVERIFY(rec->jog); // still as step 15 left them
    QCOMPARE(rec->picture.pixel(0, 0), fixtures::step_picture(15).pixel(0, 0));
}

// A file of no bytes is not an error, unlike a missing or truncated one: the display gets an empty
// image and the step still writes 113 (0x71) and 0.
void TestNavigator::zero_length_picture_goes_on() {
    nav->start();
    folder->replace(10, QByteArray());
    for (int n = 0; n < 9; ++n)
        nav->next();
    rec->events.clear();
    nav->next();
    QCOMPARE(rec->events, QStringList({"number 10", "text 8", "picture empty", "jog 0",
                                       "out 888 113", "out 888 0"}));
}

void TestNavigator::start_without_pictures() {
    folder->remove_all();
    // The failure comes before the jog controls and the port, so the controls stay visible and
    // nothing is written.
    QVERIFY_THROWS_EXCEPTION(FileOpenError, nav->start());
    QCOMPARE(rec->events, QStringList({"number 0", "text 4"}));
    QVERIFY(rec->memory.log().empty());
    QVERIFY(rec->jog);
    // Every later entry fails the same way and no byte reaches the port.
    QVERIFY_THROWS_EXCEPTION(FileOpenError, nav->next());
    QVERIFY_THROWS_EXCEPTION(FileOpenError, nav->back());
    QVERIFY(rec->memory.log().empty());
}

void TestNavigator::box_breaks_between_two_writes() {
    nav->start();
    for (int n = 0; n < 9; ++n)
        nav->next();
    rec->memory.clear_log();
    // The box is read once per write; it stops parsing after the first one.
    int reads = 0;
    // Installed after step 9, so the counter sees only step 10's reads. It refers to a local
    // variable, so box must not be called once this test returns; init assigns a new one.
    box = [&] { return ++reads == 1 ? std::string("888") : std::string("88x"); };
    try {
        nav->next();
        QFAIL("second write went through");
    } catch (const ConversionError& e) {
        QCOMPARE(QString(e.what()), "'88x' is not a valid integer value");
    }
    QVERIFY(rec->memory.writes_to(0x378) == std::vector<std::uint8_t>{0x71});
    // The closing 0 never went out, so the port is left holding the first byte of the pair.
    QCOMPARE(rec->memory.value_at(0x378), 0x71);
    QCOMPARE(reads, 2);
}

void TestNavigator::destroy_writes_nothing() {
    nav->start();
    nav->next();
    rec->memory.clear_log();
    QVERIFY(!nav->bmp().isNull());
    nav->finish();
    QVERIFY(nav->bmp().isNull());
    QVERIFY(rec->memory.log().empty());
    // Finishing releases the bitmap but leaves the lines as they were: step 1's bit 0 is still
    // set.
    QCOMPARE(rec->memory.value_at(0x378), 1);
}

QTEST_GUILESS_MAIN(TestNavigator)
#include "test_navigator.moc"
