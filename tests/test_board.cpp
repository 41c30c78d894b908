#include "fixtures.h"
#include "port/simulated_board.h"
#include "ui/tform1.h"

#include <QtTest>

using namespace qor;

namespace {

class QuietSink : public ErrorSink {
public:
    void show_error(const QString& message) override { messages << message; }
    QStringList messages;
};

} // namespace

// The whole program against the simulated board: what the steps and the jog do to the latches,
// the spindle and the motors.
class TestBoard : public QObject {
    Q_OBJECT
private slots:
    void init() {
        folder = std::make_unique<fixtures::PictureFolder>();
        board = std::make_unique<SimulatedBoard>();
        form = std::make_unique<TForm1>(*board, sink);
        form->Timer2->stop();
    }
    void cleanup() {
        form.reset();
        board.reset();
        folder.reset();
        QVERIFY(sink.messages.isEmpty());
    }
    void steps_load_the_latches();
    void jog_moves_only_its_motor();

private:
    void run_jog() {
        for (int i = 0; i < 1000 && form->Timer1->isActive(); ++i)
            form->Timer1Timer();
        QVERIFY(!form->Timer1->isActive());
    }
    board::BoardLogic state() const { return board->board(0x378); }

    QuietSink sink;
    std::unique_ptr<fixtures::PictureFolder> folder;
    std::unique_ptr<SimulatedBoard> board;
    std::unique_ptr<TForm1> form;
};

void TestBoard::steps_load_the_latches() {
    const int spindle_at_8 = [&] {
        for (int n = 0; n < 8; ++n)
            form->Button2Click();
        return state().spindle();
    }();
    QVERIFY(spindle_at_8);
    form->Button2Click();
    QVERIFY(!state().spindle());
    for (int held : {1, 2, 4, 8, 0}) {
        form->Button2Click();
        for (Axis axis : {Axis::X, Axis::Y, Axis::Z})
            QCOMPARE(state().motor(axis).coil, held);
        QCOMPARE(form->port().read_port(), 0);
    }
}

void TestBoard::jog_moves_only_its_motor() {
    for (int n = 0; n < 15; ++n)
        form->Button2Click();
    // Steps 10 to 13 walked every latch 1, 2, 4, 8; step 14 cleared them.
    const board::BoardLogic before = state();
    for (Axis axis : {Axis::X, Axis::Y, Axis::Z}) {
        QCOMPARE(before.motor(axis).position, 3);
        QCOMPARE(before.motor(axis).coil, 0);
    }
    form->Button4Click();
    run_jog();
    // 67 coils latched from 1 on, the rotor facing coil 8 where step 13 left it: the first only
    // takes hold after step 14's 0000, the second is opposite the rotor, the third pulls it a
    // step back, then 64 forward.
    QCOMPARE(state().motor(Axis::X).position, 3 - 1 + 64);
    QCOMPARE(state().motor(Axis::X).coil, 4);
    form->Button3Click();
    run_jog();
    // One more forward step first, then 66 back.
    QCOMPARE(state().motor(Axis::X).position, 3 - 1 + 64 + 1 - 66);
    for (Axis axis : {Axis::Y, Axis::Z}) {
        QCOMPARE(state().motor(axis).position, before.motor(axis).position);
        QCOMPARE(state().motor(axis).coil, 0);
    }
}

QTEST_MAIN(TestBoard)
#include "test_board.moc"
