/*
 * Checks the step pictures from two sides: the stored files must equal what draw_step produces
 * now, and the drawing must carry the right captions and coloured marks. The stored files go
 * through the program's own loader and are also compared byte for byte with bmp8's output. Marks
 * are checked by sampling single pixels at positions the board model supplies, so moving a part on
 * the board moves the sample with it.
 */
#include "board/bmp8.h"
#include "board/board_model.h"
#include "board/step_picture.h"
#include "procedure/bitmap.h"
#include "procedure/script.h"

#include <QFile>
#include <QtTest>

using namespace qor::board;
using qor::Axis;

using Points = QList<QPoint>;

namespace {

// Builds an absolute path from the source directory fixed at compile time, so the working
// directory does not matter. The macro must expand to a string literal to join with the slash.
QString committed(int step) {
    return QStringLiteral(QOR_SOURCE_DIR "/") + qor::picture_name(step);
}

// Building a QColor from a pixel value ignores its alpha, so comparisons with the mark colours
// depend on red, green and blue alone.
QColor at(const QImage& image, QPoint p) {
    return QColor(image.pixel(p));
}

} // namespace

class TestPictures : public QObject {
    Q_OBJECT
private slots:
    void committed_equal_drawn_data();
    void committed_equal_drawn();
    void captions_fit();
    void captions_data();
    void captions();
    void marks_data();
    void marks();
};

void TestPictures::committed_equal_drawn_data() {
    QTest::addColumn<int>("step");
    for (int n = 0; n <= 15; ++n)
        QTest::newRow(qPrintable(QString("sh%1").arg(n))) << n;
}

void TestPictures::committed_equal_drawn() {
    QFETCH(int, step);
    // Loads through the program's own loader at the program's size.
    const QImage loaded = qor::load_bitmap(committed(step));
    QCOMPARE(loaded.size(), QSize(500, 500));
    QFile f(committed(step));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The whole file is compared, header and palette included, so drawing and encoding must give
    // identical bytes on every run. Any change to the drawing means regenerating the stored files.
    const QByteArray drawn = bmp8(draw_step(step));
    // The bit depth is a two-byte little-endian field at offset 28 of the file. The explicit
    // length 2 is needed because the literal contains a zero byte.
    QCOMPARE(bytes.mid(28, 2), QByteArray("\x08\x00", 2)); // 8 bits per pixel
    QVERIFY2(bytes == drawn, "img/ is out of date: run 'make pictures'");
    // Both sides are brought to one pixel format, so colours are compared and not palette indexes.
    // With the byte comparison above, this shows that the reduction to 8 bits lost no colour.
    QCOMPARE(loaded.convertToFormat(QImage::Format_RGB32),
             draw_step(step).convertToFormat(QImage::Format_RGB32));
}

// Every caption line ends inside the 500 px picture, on all sixteen.
void TestPictures::captions_fit() {
    // caption_overflow returns the lines that run too far, and the failure message names the step
    // and quotes them.
    for (int step = 0; step <= 15; ++step)
        QVERIFY2(
            caption_overflow(step).isEmpty(),
            qPrintable(QString("step %1: %2").arg(step).arg(caption_overflow(step).join(" / "))));
}

// The captions, made from the point table, word for word as the procedure's pictures have
// always said them.
void TestPictures::captions_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<QStringList>("lines");
    // The position in this list is the step number, so entries must stay in order. Steps 1 to 8
    // take bits 0 to 7, and bit n is on connector pin n + 2: step 3 is bit 2 on pin 4. The four
    // digits at steps 10 to 13 are the low half of the byte the step sends first, so 0x71 gives
    // 0001.
    const QList<QPair<const char*, const char*>> all = {
        {"Контроллер QOR-cnc: обзор платы", "на каждом шаге красным отмечено, где измерять"},
        {"bit 0: LPT конт. 2 — земля (18): ≈ +5 В", "ТМ5 №1, №2, №3, ножка 1: ≈ +5 В"},
        {"bit 1: LPT конт. 3 — земля (18): ≈ +5 В", "ТМ5 №1, №2, №3, ножка 2: ≈ +5 В"},
        {"bit 2: LPT конт. 4 — земля (18): ≈ +5 В", "ТМ5 №1, №2, №3, ножка 5: ≈ +5 В"},
        {"bit 3: LPT конт. 5 — земля (18): ≈ +5 В", "ТМ5 №1, №2, №3, ножка 6: ≈ +5 В"},
        {"bit 4: LPT конт. 6 — земля (18): ≈ +5 В", "ТМ5 №1 (ось Х), ножки 3 и 12: ≈ +5 В"},
        {"bit 5: LPT конт. 7 — земля (18): ≈ +5 В", "ТМ5 №2 (ось У), ножки 3 и 12: ≈ +5 В"},
        {"bit 6: LPT конт. 8 — земля (18): ≈ +5 В", "ТМ5 №3 (ось Z), ножки 3 и 12: ≈ +5 В"},
        {"bit 7: LPT конт. 9 — земля (18): ≈ +5 В",
         "резистор базы ≈ +5 В; КТ972: эмиттер — коллектор < 1 В"},
        {"КТ972 закрыт: база = 0 В", "эмиттер — коллектор (синим) = 12 В"},
        {"ТМ5 хранят 0001: ножка 14 = 3…5 В", "транзисторы 1: земля — «черный» < 1 В"},
        {"ТМ5 хранят 0010: ножка 13 (синим) = 3…5 В", "транзисторы 2: земля — «черный» < 1 В"},
        {"ТМ5 хранят 0100: ножка 9 (синим) = 3…5 В", "транзисторы 3: земля — «черный» < 1 В"},
        {"ТМ5 хранят 1000: ножка 8 (синим) = 3…5 В", "транзисторы 4: земля — «черный» < 1 В"},
        {"ТМ5 хранят 0000: ножки 14, 13, 9, 8 < 0,5 В",
         "все транзисторы закрыты: земля — «черный» = 12 В"},
        {"Подключите моторы X, Y, Z к разъемам", "кнопки должны вращать роторы"},
    };
    // The literals hold Cyrillic text as UTF-8 bytes, hence fromUtf8 for both lines.
    for (int step = 0; step < all.size(); ++step)
        QTest::newRow(qPrintable(QString("step %1").arg(step)))
            << step
            << QStringList{QString::fromUtf8(all[step].first), QString::fromUtf8(all[step].second)};
}

void TestPictures::captions() {
    QFETCH(int, step);
    QFETCH(QStringList, lines);
    QCOMPARE(step_caption(step), lines);
}

// The points are samples, not a full list of a step's marks. The unmarked column mostly names
// close neighbours, which would light up if a pin, axis or driver index were off by one.
void TestPictures::marks_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<Points>("red");
    QTest::addColumn<Points>("blue");
    QTest::addColumn<Points>("black");
    QTest::addColumn<Points>("unmarked");
    const Points none;
    // The overview has no marks, so the sampled points are ones that later steps do colour, such
    // as connector pin 2 at step 1.
    QTest::newRow("0 overview") << 0 << none << none << none
                                << Points{lpt_pin(2), lpt_pin(18), latch_pin(Axis::X, 1),
                                          spindle_base()};
    // A data line reaches the same pin on all three latches, so X, Y and Z are all expected red.
    QTest::newRow("1 bit 0") << 1
                             << Points{lpt_pin(2), lpt_pin(18), latch_pin(Axis::X, 1),
                                       latch_pin(Axis::Y, 1), latch_pin(Axis::Z, 1)}
                             << none << none
                             << Points{lpt_pin(3), latch_pin(Axis::X, 2), latch_pin(Axis::Y, 14)};
    QTest::newRow("3 bit 2") << 3
                             << Points{lpt_pin(4), lpt_pin(18), latch_pin(Axis::X, 5),
                                       latch_pin(Axis::Y, 5), latch_pin(Axis::Z, 5)}
                             << none << none
                             << Points{lpt_pin(2), latch_pin(Axis::X, 1), latch_pin(Axis::Z, 6)};
    QTest::newRow("4 bit 3") << 4
                             << Points{lpt_pin(5), latch_pin(Axis::X, 6), latch_pin(Axis::Y, 6),
                                       latch_pin(Axis::Z, 6)}
                             << none << none << Points{lpt_pin(4), latch_pin(Axis::X, 5)};
    // An enable line belongs to one axis only: pins 3 and 12 are red on X, while the same pins on
    // Y and Z must stay plain.
    QTest::newRow("5 X enable") << 5
                                << Points{lpt_pin(6), lpt_pin(18), latch_pin(Axis::X, 3),
                                          latch_pin(Axis::X, 12)}
                                << none << none
                                << Points{latch_pin(Axis::Y, 3), latch_pin(Axis::Z, 12)};
    QTest::newRow("6 Y enable") << 6
                                << Points{lpt_pin(7), latch_pin(Axis::Y, 3), latch_pin(Axis::Y, 12)}
                                << none << none
                                << Points{latch_pin(Axis::X, 3), latch_pin(Axis::Z, 3)};
    QTest::newRow("7 Z enable") << 7
                                << Points{lpt_pin(8), latch_pin(Axis::Z, 3), latch_pin(Axis::Z, 12)}
                                << none << none
                                << Points{latch_pin(Axis::X, 12), latch_pin(Axis::Y, 12)};
    QTest::newRow("8 spindle on") << 8
                                  << Points{lpt_pin(9), lpt_pin(18), spindle_resistor_in(),
                                            spindle_collector(), spindle_emitter()}
                                  << none << none << Points{driver_emitter(Axis::X, 0), lpt_pin(2)};
    // The collector and emitter were red at step 8 and turn blue here, which keeps them apart from
    // the red base point measured in the same step.
    QTest::newRow("9 spindle off")
        << 9 << Points{spindle_base()} << Points{spindle_collector(), spindle_emitter()} << none
        << Points{lpt_pin(9), spindle_resistor_in()};
    // Driver indexes start at 0 while the captions count from 1, so driver 0 here is the caption's
    // transistor 1. The latch pin is red at this step but blue in the next three.
    QTest::newRow("10 first drivers")
        << 10
        << Points{latch_pin(Axis::X, 14), latch_pin(Axis::Y, 14), latch_pin(Axis::Z, 14),
                  driver_emitter(Axis::X, 0), driver_emitter(Axis::Z, 0)}
        << none << Points{black_lead(Axis::X, 0), black_lead(Axis::Y, 0), black_lead(Axis::Z, 0)}
        << Points{latch_pin(Axis::X, 13), driver_emitter(Axis::X, 1)};
    QTest::newRow("11 second drivers")
        << 11
        << Points{driver_emitter(Axis::X, 1), driver_emitter(Axis::Y, 1),
                  driver_emitter(Axis::Z, 1)}
        << Points{latch_pin(Axis::X, 13), latch_pin(Axis::Y, 13), latch_pin(Axis::Z, 13)}
        << Points{black_lead(Axis::X, 1), black_lead(Axis::Z, 1)}
        << Points{latch_pin(Axis::X, 14), driver_emitter(Axis::X, 0)};
    QTest::newRow("12 third drivers")
        << 12 << Points{driver_emitter(Axis::Y, 2)}
        << Points{latch_pin(Axis::X, 9), latch_pin(Axis::Z, 9)} << Points{black_lead(Axis::Y, 2)}
        << Points{latch_pin(Axis::X, 8), driver_emitter(Axis::Y, 3)};
    QTest::newRow("13 fourth drivers")
        << 13 << Points{driver_emitter(Axis::Z, 3)} << Points{latch_pin(Axis::Y, 8)}
        << Points{black_lead(Axis::Z, 3)}
        << Points{latch_pin(Axis::Y, 9), driver_emitter(Axis::Z, 2)};
    // Covers all four output pins by taking one from each place: 14 on X, 13 on Y, 9 on Z and 8 on
    // X again.
    QTest::newRow("14 all closed")
        << 14
        << Points{latch_pin(Axis::X, 14), latch_pin(Axis::Y, 13),     latch_pin(Axis::Z, 9),
                  latch_pin(Axis::X, 8),  driver_emitter(Axis::Y, 2), driver_emitter(Axis::Z, 0)}
        << none << Points{black_lead(Axis::X, 3), black_lead(Axis::Z, 0)}
        << Points{latch_pin(Axis::X, 1), latch_pin(Axis::Y, 3), spindle_base()};
    // Both unmarked points lie inside the plain area that marks checks pixel by pixel for this
    // step.
    QTest::newRow("15 motors") << 15
                               << Points{motor_plug(Axis::X), motor_plug(Axis::Y),
                                         motor_plug(Axis::Z)}
                               << none << none << Points{QPoint(150, 150), QPoint(90, 200)};
}

// Colours must match exactly, so a sampled point has to fall on the solid part of its mark and not
// on a blended edge.
void TestPictures::marks() {
    QFETCH(int, step);
    QFETCH(Points, red);
    QFETCH(Points, blue);
    QFETCH(Points, black);
    QFETCH(Points, unmarked);
    const QImage image = draw_step(step);
    for (QPoint p : red)
        QCOMPARE(at(image, p), kRed);
    for (QPoint p : blue)
        QCOMPARE(at(image, p), kBlue);
    for (QPoint p : black)
        QCOMPARE(at(image, p), kBlack);
    // Black is not ruled out here: only red and blue are tested at unmarked points.
    for (QPoint p : unmarked) {
        QVERIFY(at(image, p) != kRed);
        QVERIFY(at(image, p) != kBlue);
    }
    if (step == 15) {
        // The jog buttons and the spindle switch lie on this part of the picture.
        const QRect calm(75, 79, 156, 158);
        for (int y = calm.top(); y <= calm.bottom(); ++y)
            for (int x = calm.left(); x <= calm.right(); ++x)
                QCOMPARE(at(image, QPoint(x, y)), at(image, calm.topLeft()));
    }
}

// Drawing caption text needs Qt's fonts, so this test runs with a full application object, unlike
// the others.
QTEST_MAIN(TestPictures)
#include "test_pictures.moc"
