#include "board/board_model.h"
#include "board/live_view.h"
#include "fake_system.h"
#include "fixtures.h"
#include "port/hardware.h"
#include "port/simulated_board.h"
#include "port/tap_port.h"
#include "ui/board_view.h"
#include "ui/error_box.h"
#include "ui/tform1.h"

#include <QtTest>

using namespace qor;

namespace {

class SilentSink : public ErrorSink {
public:
    void show_error(const QString& message) override { messages << message; }
    QStringList messages;
};

} // namespace

class TestBoardView : public QObject {
    Q_OBJECT
private slots:
    void follows_the_program_data();
    void follows_the_program();
    void closed_view_draws_nothing();
    void shows_only_what_reached_a_port();
};

void TestBoardView::follows_the_program_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("open"); // VT1, VT5, VT9: the first driver of each axis
    QTest::newRow("step 10: latches hold 0001") << 10 << true;
    QTest::newRow("step 14: latches hold 0000") << 14 << false;
}

// The real window writes to the simulated board through the tap; the view, drawn offscreen,
// reads the board's own record and shows the first driver of every axis in the open colour
// after step 10's bytes, closed after step 14's.
void TestBoardView::follows_the_program() {
    QFETCH(int, step);
    QFETCH(bool, open);
    fixtures::PictureFolder pictures;
    SimulatedBoard io;
    BoardView view(io.boards(), false);
    TapPort tap(io, [&](int, int) { view.written(); });
    SilentSink errors;
    TForm1 form(tap, errors);
    form.Timer2->stop();
    while (form.procedure().step_no() < step)
        form.Button2Click();
    QVERIFY(errors.messages.isEmpty());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QImage shown = view.grab().toImage();
    QCOMPARE(shown.size(), QSize(board::kLiveWidth, board::kSize));
    const QColor open_colour(0x30, 0xb0, 0x30), closed_colour(0xc0, 0xc8, 0xd0);
    for (Axis axis : kAllAxes) {
        const QPoint at = board::driver_centre(axis, 0) + QPoint(3, 0);
        QCOMPARE(QColor(shown.pixel(at)), open ? open_colour : closed_colour);
        // The other three of the axis stay closed either way.
        for (int t = 1; t < 4; ++t)
            QCOMPARE(QColor(shown.pixel(board::driver_centre(axis, t) + QPoint(3, 0))),
                     closed_colour);
    }
    QCOMPARE(view.board().latch(Axis::Y), open ? 1 : 0);
}

void TestBoardView::closed_view_draws_nothing() {
    board::BoardsByAddress written;
    BoardView view(written, true);
    auto write = [&](int value) {
        written.feed(0x378, value);
        view.written();
    };
    for (int i = 0; i < 100; ++i)
        write(i);
    QTest::qWait(100);
    QCOMPARE(view.frames(), 0L);
    QCOMPARE(view.board().lines(), 99);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(view.frames() >= 1);
    const long shown = view.frames();
    write(1);
    write(2);
    write(3);
    QTRY_COMPARE(view.frames(), shown + 1); // three bytes, one frame
    QTest::qWait(100);
    QCOMPARE(view.frames(), shown + 1);
}

// On a real port a byte written where no port answers leaves the board as it was, and the
// heading says why; a refused byte is not shown.
void TestBoardView::shows_only_what_reached_a_port() {
    fixtures::FakeSystem sys;
    QTemporaryDir dir;
    HardwarePorts hw({{0, 0x378}}, sys, "/dev", dir.path().toStdString(), dir.path().toStdString());
    board::BoardsByAddress written;
    BoardView view(written, true);
    TapPort tap(
        hw,
        [&](int port, int value) {
            written.feed(port, value);
            view.written();
        },
        [&](int port) { view.no_port(port); });
    const QString usual = view.heading();
    tap.Out32(0x378, 0x71);
    tap.Out32(0x300, 0x00);
    QCOMPARE(view.board().lines(), 0x71);
    QCOMPARE(view.board().latch(Axis::X), 1);
    QCOMPARE(view.heading(),
             QString("нет порта по адресу 0x300: байт никуда не записан, плата показана как была"));
    sys.data_err = EIO;
    QVERIFY_THROWS_EXCEPTION(PortAccessError, tap.Out32(0x378, 0x02));
    QCOMPARE(view.board().lines(), 0x71);
    sys.data_err = 0;
    // Refused again within the second: nothing reached the port.
    QVERIFY_THROWS_EXCEPTION(PortAccessError, tap.Out32(0x378, 0x00));
    QCOMPARE(view.board().lines(), 0x71);
    QVERIFY(view.heading() != usual);
}

QTEST_MAIN(TestBoardView)
#include "test_board_view.moc"
