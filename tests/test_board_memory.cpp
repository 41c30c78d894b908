// What the windows hold on to as they are used for hours: the heap's bytes in use after many
// turns of the same action, against a bound well below what a pointer kept each turn would
// add. Run with the allocator's per-thread caches off (CMakeLists.txt), so that the
// bytes in use are the bytes held, not what a thread keeps at hand to hand out again.

#include "fixtures.h"
#include "port/simulated_board.h"
#include "rss.h"
#include "ui/board_view.h"
#include "ui/error_box.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cstddef>
#include <vector>

#ifdef __SANITIZE_ADDRESS__
// AddressSanitizer's own count; GCC ships no header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace qor;

namespace {

// The heap's bytes in use, from whichever allocator the build has.
double heap_bytes() {
#ifdef __SANITIZE_ADDRESS__
    return double(__sanitizer_get_current_allocated_bytes());
#else
    return heap_kib() * 1024;
#endif
}

// Widgets let go with deleteLater are gone, and the fault finder has answered.
void settle(const BoardView& view) {
    QTRY_VERIFY(!view.proposing());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The heap's growth per turn in four batches of 50 turns, least first.
template <class Turn, class Settle> std::vector<double> kept_per_turn(Turn turn, Settle settle) {
    const int batches = 4, turns = 50;
    std::vector<double> kept;
    for (int batch = 0; batch < batches; ++batch) {
        settle();
        const double before = heap_bytes();
        for (int i = 0; i < turns; ++i)
            turn();
        settle();
        kept.push_back((heap_bytes() - before) / turns);
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

} // namespace

class TestBoardMemory : public QObject {
    Q_OBJECT
private slots:
    void check_list_rebuilt_keeps_nothing();
    void error_box_shown_keeps_nothing();
};

// Every step shown rebuilds the check list, a row's entry and buttons made anew. Rows removed
// with their widgets still in them leave a pointer to each widget in the table's set of
// persistent editors for as long as the window lives: some 24 bytes a row each time.
void TestBoardMemory::check_list_rebuilt_keeps_nothing() {
    fixtures::PictureFolder pictures;
    SimulatedBoard io;
    BoardView view(io.boards(), false);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Two steps with many rows; the first turns fill the caches of fonts and styles.
    const int a = 10, b = 14;
    view.show_step(a);
    const int rows_a = view.check_list()->rowCount();
    view.show_step(b);
    const int rows = rows_a + view.check_list()->rowCount();
    QVERIFY(rows >= 20);
    auto turn = [&] {
        view.show_step(a);
        view.show_step(b);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    for (int i = 0; i < 20; ++i)
        turn();
    // A kept pointer grows the heap by the same bytes in every batch of turns; a cache that
    // fills once (a glyph, a pixmap, a thread of the pool), as a loaded machine may happen to
    // delay into the measured turns, grows it in one batch only. So the smallest batch counts.
    const double per_row = kept_per_turn(turn, [&] { settle(view); }).front() / rows;
    // Two widgets a row: a pointer kept for each is 16 bytes a row.
    QVERIFY2(per_row < 8,
             qPrintable(QString("%1 bytes kept per row shown").arg(per_row, 0, 'f', 1)));
}

// A bench PC shows an error box for every mistyped port address, all day. Each box is closed
// from inside its own event loop, as a person's click closes it.
void TestBoardMemory::error_box_shown_keeps_nothing() {
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    MessageBoxSink sink;
    sink.set_parent(&window);
    int closed = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box->button(QMessageBox::Ok)->click();
            ++closed;
        }
    });
    closer.start(1);
    int shown = 0;
    // Messages of several lengths, as the port box's refusals are.
    const QStringList messages{"'88x' is not a valid integer value", "Порт 0x278 недоступен",
                               "'' is not a valid integer value"};
    // A turn shows each once, so that every batch ends on the same box text.
    auto turn = [&] {
        for (const QString& message : messages) {
            sink.show_error(message);
            ++shown;
        }
    };
    auto settle = [] {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    for (int i = 0; i < 20; ++i)
        turn();
    // The middle of the batches counts: a one-off cache fill lands in one batch only.
    const std::vector<double> kept = kept_per_turn(turn, settle);
    const double per_box = (kept[1] + kept[2]) / 2 / double(messages.size());
    QCOMPARE(closed, shown);
    qInfo("%.1f bytes kept per error box, the middle of four batches", per_box);
    // A kilobyte kept per box is what a soak of a minute could not tell from its noise.
    QVERIFY2(per_box < 256,
             qPrintable(QString("%1 bytes kept per error box").arg(per_box, 0, 'f', 1)));
}

QTEST_MAIN(TestBoardMemory)
#include "test_board_memory.moc"
