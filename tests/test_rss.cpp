#include "rss.h"

#include <QtTest>

#include <cmath>

using namespace qor;

namespace {

using Samples = std::vector<Sample>;

// One sample every 10 s for an hour, on a line of the given slope (KiB per hour).
Samples line(double per_hour, double start = 30000) {
    Samples s;
    for (int t = 0; t <= 3600; t += 10)
        s.push_back({double(t), start + per_hour * t / 3600.0});
    return s;
}

} // namespace

class TestRss : public QObject {
    Q_OBJECT
private slots:
    void growth_data();
    void growth();
    void reads_this_process();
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

QTEST_GUILESS_MAIN(TestRss)
#include "test_rss.moc"
