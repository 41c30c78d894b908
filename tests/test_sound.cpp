// The verdicts' tones: their pitch and edges, and played through ALSA into a file, muted, or
// to no device at all.

#include "sound/player.h"
#include "sound/tone.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace qor::sound;

Q_DECLARE_METATYPE(qor::sound::Verdict)

namespace {

// The pitch from the sign changes of the middle half, where the edges do not count.
double pitch(const std::vector<int16_t>& s, int rate) {
    const std::size_t from = s.size() / 4, to = s.size() * 3 / 4;
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        if ((s[i - 1] < 0) != (s[i] < 0))
            ++crossings;
    return crossings / 2.0 * rate / double(to - from);
}

std::vector<int16_t> samples_of(const QByteArray& raw) {
    std::vector<int16_t> s(raw.size() / 2);
    std::memcpy(s.data(), raw.constData(), s.size() * 2);
    return s;
}

} // namespace

class TestSound : public QObject {
    Q_OBJECT
private slots:
    void tones_data();
    void tones();
    void played_through_alsa();
    void muted_plays_nothing();
    void no_device_is_silent();
};

void TestSound::tones_data() {
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<double>("hz");
    QTest::addColumn<int>("ms");
    QTest::newRow("as expected: short and high") << Verdict::Expected << 1760.0 << 90;
    QTest::newRow("not as expected: long and low") << Verdict::NotExpected << 330.0 << 300;
}

void TestSound::tones() {
    QFETCH(Verdict, verdict);
    QFETCH(double, hz);
    QFETCH(int, ms);
    const std::vector<int16_t> s = tone(shape(verdict));
    QCOMPARE(int(s.size()), kRate * ms / 1000);
    QVERIFY2(std::abs(pitch(s, kRate) - hz) < hz * 0.02,
             qPrintable(QString::number(pitch(s, kRate))));
    // Soft edges: no click at either end; loud enough in the middle, never clipped.
    QVERIFY(std::abs(s.front()) < 50 && std::abs(s.back()) < 300);
    int16_t peak = 0;
    for (int16_t v : s)
        peak = std::max<int16_t>(peak, std::abs(v));
    QVERIFY(peak > 10000 && peak <= 0.4 * 32767 + 1);
}

// ALSA's file device stands for a sound card: what reaches it is the tone, whole.
void TestSound::played_through_alsa() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.raw"));
    {
        Player player(("file:FILE=" + path + ",FORMAT=raw").toStdString());
        player.play(Verdict::NotExpected);
        player.wait_idle();
        QCOMPARE(player.played(), 1);
        QCOMPARE(player.failed(), 0);
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const std::vector<int16_t> s = samples_of(f.readAll());
    QCOMPARE(s, tone(kNotExpected));
}

void TestSound::muted_plays_nothing() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.raw"));
    Player player(("file:FILE=" + path + ",FORMAT=raw").toStdString());
    player.set_muted(true);
    player.play(Verdict::Expected);
    player.wait_idle();
    QCOMPARE(player.played(), 0);
    QVERIFY(!QFile::exists(path));
}

// A machine without a sound card: play() returns at once and nothing fails loudly.
void TestSound::no_device_is_silent() {
    Player player("hw:CARD=NoSuchCard");
    QElapsedTimer t;
    t.start();
    player.play(Verdict::Expected);
    QVERIFY(t.elapsed() < 50);
    player.wait_idle();
    QCOMPARE(player.played(), 0);
    QCOMPARE(player.failed(), 1);
}

QTEST_GUILESS_MAIN(TestSound)
#include "test_sound.moc"
