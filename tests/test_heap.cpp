#include "timer/background.h"

#include <QtTest>

#include <cstdlib>
#include <malloc.h>
#include <vector>

using namespace qor;

// The heap set up as the program sets it up, after a large block was freed: what
// the allocator then keeps of memory freed at its top, and where it puts the next large block.
class TestHeap : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
#ifdef __SANITIZE_ADDRESS__
        QSKIP("AddressSanitizer brings an allocator of its own");
#endif
        share_one_heap();
    }

    void thresholds_stay_data() {
        QTest::addColumn<std::size_t>("freed");
        QTest::newRow("after a 1 MB block") << (std::size_t(1) << 20);
        QTest::newRow("after an 8 MB block") << (std::size_t(8) << 20);
    }

    void thresholds_stay() {
        QFETCH(std::size_t, freed);
        // Mapped on its own and freed: left to itself glibc now raises its thresholds.
        void* block = std::malloc(freed);
        QVERIFY(block);
        static_cast<volatile char*>(block)[0] = 1;
        std::free(block);

        // The next large block is mapped on its own, so its pages go back when it is freed.
        const std::size_t mapped_before = mallinfo2().hblkhd;
        void* large = std::malloc(2 * kHeapThreshold);
        QVERIFY(large);
        const std::size_t mapped_with = mallinfo2().hblkhd;
        std::free(large);
        QVERIFY2(mapped_with >= mapped_before + 2 * kHeapThreshold,
                 qPrintable(QStringLiteral("a %1 KiB block came from the heap")
                                .arg(2 * kHeapThreshold / 1024)));

        // Blocks under the threshold, 1,5 MB of them, freed from the top down: the heap's
        // free top goes back to the system instead of staying resident.
        std::vector<void*> blocks;
        for (int i = 0; i < 24; ++i) {
            blocks.push_back(std::malloc(kHeapThreshold / 2));
            static_cast<volatile char*>(blocks.back())[0] = 1;
        }
        while (!blocks.empty()) {
            std::free(blocks.back());
            blocks.pop_back();
        }
        const std::size_t top = mallinfo2().keepcost;
        QVERIFY2(
            top <= 2 * std::size_t(kHeapThreshold),
            qPrintable(
                QStringLiteral("%1 KiB free at the heap's top stay resident").arg(top / 1024)));
    }
};

QTEST_APPLESS_MAIN(TestHeap)
#include "test_heap.moc"
