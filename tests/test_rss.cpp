#include "rss.h"

#include <QtTest>

#include <cmath>
#include <cstdlib>
#include <thread>

using namespace qor;

namespace {

using Samples = std::vector<Sample>;
using HeapSamples = std::vector<HeapSample>;

// One sample every 10 s for an hour, on a line of the given slope (KiB per hour).
Samples line(double per_hour, double start = 30000) {
    Samples s;
    for (int t = 0; t <= 3600; t += 10)
        s.push_back({double(t), start + per_hour * t / 3600.0});
    return s;
}

// A soak's samples as the soak writes them: seconds, actions, error boxes, step, heap KiB,
// resident KiB; lines starting with # are comments.
HeapSamples recorded(const QString& name) {
    HeapSamples s;
    QFile f(QStringLiteral(QOR_TEST_DATA "/") + name);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return s;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        const QStringList v = line.split(' ', Qt::SkipEmptyParts);
        if (line.startsWith('#') || v.size() < 5)
            continue;
        s.push_back(
            {v[0].toDouble(), v[1].toDouble(), v[2].toDouble(), v[3].toInt(), v[4].toDouble()});
    }
    return s;
}

// The same run on a machine half as fast: every sample twice as late.
HeapSamples slower(HeapSamples s) {
    for (HeapSample& x : s)
        x.seconds *= 2;
    return s;
}

} // namespace

class TestRss : public QObject {
    Q_OBJECT
private slots:
    void growth_data();
    void growth();
    void reads_this_process();
    void heap_fits_data();
    void heap_fits();
    void heap_judgement_data();
    void heap_judgement();
    void heap_counts_every_arena();
};

void TestRss::growth_data() {
    QTest::addColumn<Samples>("samples");
    QTest::addColumn<double>("per_hour");
    QTest::newRow("flat") << line(0) << 0.0;
    QTest::newRow("1 KiB a second") << line(3600) << 3600.0;
    QTest::newRow("shrinking") << line(-512) << -512.0;
    Samples spike = line(0);
    spike.back().kib += 1024; // one late sample 1 MiB up
    QTest::newRow("one late spike") << spike << 17.0;
    Samples step = line(0);
    for (std::size_t i = step.size() / 2; i < step.size(); ++i)
        step[i].kib += 128;                              // a cache filled once, half way
    QTest::newRow("one step half way") << step << 192.0; // 1.5 x the step over the span
    QTest::newRow("one sample") << Samples{{5, 100}} << 0.0;
    QTest::newRow("same time") << Samples{{5, 100}, {5, 200}} << 0.0;
}

void TestRss::growth() {
    QFETCH(Samples, samples);
    QFETCH(double, per_hour);
    const double got = growth_per_hour(samples);
    QVERIFY2(std::abs(got - per_hour) <= std::max(1.0, std::abs(per_hour) / 100),
             qPrintable(QString::number(got)));
}

void TestRss::reads_this_process() {
    const RssParts parts = rss_parts();
    QVERIFY(parts.anon > 0);
    QVERIFY(parts.file > 0);
    QVERIFY(rss_kib() >= parts.anon);
}

void TestRss::heap_fits_data() {
    QTest::addColumn<HeapSamples>("samples");
    QTest::addColumn<double>("per_box");    // bytes
    QTest::addColumn<double>("per_action"); // bytes
    QTest::addColumn<double>("per_hour");   // KiB
    // 50 s, 300 actions and 10 boxes a second, on step 3.
    const auto run = [](double bytes_per_box) {
        HeapSamples s;
        for (int t = 0; t <= 50; ++t)
            s.push_back({double(t), 300.0 * t, 10.0 * t, 3, 8000 + bytes_per_box * 10 * t / 1024});
        return s;
    };
    QTest::newRow("flat") << run(0) << 0.0 << 0.0 << 0.0;
    QTest::newRow("1 KiB a box") << run(1024) << 1024.0 << 1024.0 / 30 << 36000.0;
    QTest::newRow("half as fast") << slower(run(1024)) << 1024.0 << 1024.0 / 30 << 18000.0;
    HeapSamples idle = run(1024);
    for (HeapSample& x : idle)
        x.boxes = 0; // no box shown: nothing to fit against
    QTest::newRow("no boxes") << idle << 0.0 << 1024.0 / 30 << 36000.0;
    // A flat heap, step 14 300 KiB above step 15, and the run on step 14 more often in its
    // second half: a line through all samples alike would rise by over 20 MiB an hour.
    HeapSamples steps = run(0);
    for (HeapSample& x : steps)
        if (x.seconds > 25 || int(x.seconds) % 4 == 0) {
            x.step = 14;
            x.kib += 300;
        }
    QTest::newRow("a level for each step") << steps << 0.0 << 0.0 << 0.0;
    HeapSamples mixed = run(1024);
    for (std::size_t i = 0; i < mixed.size(); ++i)
        if (i % 3 == 0 || i > 40) {
            mixed[i].step = 14;
            mixed[i].kib += 300;
        }
    QTest::newRow("1 KiB a box across steps") << mixed << 1024.0 << 1024.0 / 30 << 36000.0;
    QTest::newRow("one sample") << HeapSamples{{1, 10, 1, 0, 8000}} << 0.0 << 0.0 << 0.0;
}

void TestRss::heap_fits() {
    QFETCH(HeapSamples, samples);
    QFETCH(double, per_box);
    QFETCH(double, per_action);
    QFETCH(double, per_hour);
    const HeapGrowth g = qor::heap_growth(samples);
    QVERIFY2(std::abs(g.bytes_per_box - per_box) < 0.01,
             qPrintable(QString::number(g.bytes_per_box)));
    QVERIFY2(std::abs(g.bytes_per_action - per_action) < 0.01,
             qPrintable(QString::number(g.bytes_per_action)));
    QVERIFY2(std::abs(g.kib_per_hour - per_hour) < 1, qPrintable(QString::number(g.kib_per_hour)));
}

// Series recorded by the one-minute soak on a busy machine: of twenty clean runs the one that
// grew most per error box, and of three that kept a kilobyte per error box the one that grew
// least.
void TestRss::heap_judgement_data() {
    QTest::addColumn<HeapSamples>("samples");
    QTest::addColumn<QStringList>("faults"); // what each fault line speaks of
    const HeapSamples clean = recorded("soak-clean.txt");
    const HeapSamples planted = recorded("soak-planted.txt");
    QVERIFY(clean.size() >= 40 && planted.size() >= 40);
    QTest::newRow("clean") << clean << QStringList{};
    QTest::newRow("planted") << planted << QStringList{"per error box", "per action"};
}

void TestRss::heap_judgement() {
    QFETCH(HeapSamples, samples);
    QFETCH(QStringList, faults);
    const HeapGrowth g = qor::heap_growth(samples);
    const std::vector<std::string> got = heap_faults(g);
    QStringList lines;
    for (const std::string& line : got)
        lines << QString::fromStdString(line);
    QCOMPARE(lines.size(), faults.size());
    for (int i = 0; i < faults.size(); ++i)
        QVERIFY2(lines[i].contains(faults[i]), qPrintable(lines[i]));
    if (!faults.isEmpty()) // the kept kilobyte and its header, on top of what a clean minute shows
        QVERIFY2(g.bytes_per_box > 1040 && g.bytes_per_box < 2048,
                 qPrintable(QString::number(g.bytes_per_box)));
}

// A leak in a thread other than the main one lands in another arena; the heap's bytes in use
// must count it too.
void TestRss::heap_counts_every_arena() {
#ifdef __SANITIZE_ADDRESS__
    QSKIP("AddressSanitizer keeps a heap of its own, which mallinfo2 does not see");
#endif
    const double before = heap_kib();
    std::vector<void*> kept;
    double held = 0;
    std::thread([&] {
        for (int i = 0; i < 4096; ++i)
            kept.push_back(std::malloc(256));
        held = heap_kib();
        for (void* p : kept)
            std::free(p);
    }).join();
    QVERIFY2(held - before >= 1024, qPrintable(QString::number(held - before)));
}

QTEST_GUILESS_MAIN(TestRss)
#include "test_rss.moc"
