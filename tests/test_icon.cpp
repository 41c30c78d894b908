/*
 * Draws the main icon and judges it by its pixels, with no reference picture: size, palette, clear
 * upper corners, blue on the left and red only on the right. One pass over the pixels counts
 * colours, a second measures the red area.
 */
#include "ui/icon.h"

#include <QtTest>

using namespace qor;

class TestIcon : public QObject {
    Q_OBJECT
private slots:
    void main_icon();
};

void TestIcon::main_icon() {
    const QImage icon = draw_main_icon();
    QCOMPARE(icon.size(), QSize(32, 32));
    QSet<QRgb> colours;
    int blue_left = 0, red_right = 0, red_left = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb c = icon.pixel(x, y);
            colours << c;
            const bool blue = qAlpha(c) == 255 && qBlue(c) > 100 && qRed(c) < 50;
            const bool red = qAlpha(c) == 255 && qRed(c) > 200 && qGreen(c) < 50 && qBlue(c) < 50;
            blue_left += blue && x < 16;
            red_right += red && x >= 16;
            red_left += red && x < 16;
        }
    QVERIFY2(colours.size() <= 17, "more than 16 colours and transparency"); // 16 + clear
    QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(icon.pixel(31, 0)), 0);
    QVERIFY(blue_left > 60); // the spanner
    QVERIFY(red_right > 40); // the letters
    QCOMPARE(red_left, 0);
    // The letters stand on their side: taller than wide.
    int top = 32, bottom = -1, left = 32, right = -1;
    for (int y = 0; y < 32; ++y)
        for (int x = 16; x < 32; ++x)
            if (qRed(icon.pixel(x, y)) > 200 && qAlpha(icon.pixel(x, y)) == 255 &&
                qBlue(icon.pixel(x, y)) < 50) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    // Both are differences of inclusive edges: red in rows 4 to 27 and columns 20 to 29 gives 23 >
    // 18. With no red at all -33 > -66 would also pass, so the red_right count has to come first.
    QVERIFY(bottom - top > 2 * (right - left));
}

QTEST_MAIN(TestIcon)
#include "test_icon.moc"
