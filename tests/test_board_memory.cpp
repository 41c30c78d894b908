// What the board window holds on to as it is used for hours: the heap's bytes in use after
// many turns of the same action, against a bound well below what a pointer kept each turn
// would add. Run with the allocator's per-thread caches off (CMakeLists.txt), so that the
// bytes in use are the bytes held, not what a thread keeps at hand to hand out again.

#include "fixtures.h"
#include "port/simulated_board.h"
#include "rss.h"
#include "ui/board_view.h"

#include <QTableWidget>
#include <QtTest>

#include <algorithm>
#include <cstddef>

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

} // namespace

class TestBoardMemory : public QObject {
    Q_OBJECT
private slots:
    void check_list_rebuilt_keeps_nothing();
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
    const int batches = 4, turns = 50;
    double per_row = 1e9;
    for (int batch = 0; batch < batches; ++batch) {
        settle(view);
        const double before = heap_bytes();
        for (int i = 0; i < turns; ++i)
            turn();
        settle(view);
        per_row = std::min(per_row, (heap_bytes() - before) / turns / rows);
    }
    // Two widgets a row: a pointer kept for each is 16 bytes a row.
    QVERIFY2(per_row < 8,
             qPrintable(QString("%1 bytes kept per row shown").arg(per_row, 0, 'f', 1)));
}

QTEST_MAIN(TestBoardMemory)
#include "test_board_memory.moc"
