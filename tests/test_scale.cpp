// The window on a screen scaled by two (run with QT_SCALE_FACTOR=2): the layout stays in
// logical pixels, so every control and the picture come out exactly twice as large.

#include "form_rig.h"

#include <QCheckBox>
#include <QPushButton>
#include <QtTest>

using namespace qor;

namespace {

// The length in device pixels of the run of one colour through a point, along a row or a
// column of the image.
int run_length(const QImage& image, QPoint from, QPoint step) {
    const QRgb colour = image.pixel(from);
    int n = 0;
    for (QPoint p = from; image.valid(p) && image.pixel(p) == colour; p += step)
        ++n;
    for (QPoint p = from - step; image.valid(p) && image.pixel(p) == colour; p -= step)
        ++n;
    return n;
}

} // namespace

class TestScale : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void controls_doubled();
    void drawn_doubled();

private:
    std::unique_ptr<fixtures::FormRig> rig;
    TForm1* form = nullptr;
    MemoryPort* io = nullptr;
};

void TestScale::init() {
    rig = std::make_unique<fixtures::FormRig>();
    form = rig->form.get();
    io = &rig->io;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
}

void TestScale::cleanup() {
    QVERIFY(rig->sink.messages.isEmpty());
    rig.reset();
}

void TestScale::controls_doubled() {
    QCOMPARE(form->devicePixelRatioF(), 2.0);
    // The described layout, in logical pixels.
    QCOMPARE(form->size(), QSize(512, 649));
    QCOMPARE(form->Button2->geometry(), QRect(436, 120, 69, 17));
    QCOMPARE(form->CheckBox1->geometry(), QRect(84, 220, 137, 17));
    QCOMPARE(form->font().pixelSize(), 11);
    // On the screen, every control at twice its place and size.
    const QSize window = form->windowHandle()->size() * form->windowHandle()->devicePixelRatio();
    QCOMPARE(window, QSize(1024, 1298));
    const QList<QWidget*> controls = form->findChildren<QWidget*>();
    int named = 0;
    for (QWidget* w : controls) {
        if (w->objectName().isEmpty() || w->objectName().startsWith("qt_"))
            continue; // a control's own inner parts
        ++named;
        const QRect logical(w->mapTo(form, QPoint(0, 0)), w->size());
        const QRectF device(QPointF(w->mapTo(form, QPoint(0, 0))) * w->devicePixelRatioF(),
                            QSizeF(w->size()) * w->devicePixelRatioF());
        QCOMPARE(device, QRectF(logical.x() * 2, logical.y() * 2, logical.width() * 2,
                                logical.height() * 2));
    }
    QCOMPARE(named, 27);
}

void TestScale::drawn_doubled() {
    // The 40 x 40 step picture covers 80 x 80 device pixels from Image1's corner; a red pin
    // panel 26 x 34.
    QTest::mouseClick(form->Panel4, Qt::LeftButton);
    form->Timer2Timer();
    const QImage shot = form->grab().toImage();
    QCOMPARE(shot.size(), QSize(1024, 1298));
    const QColor picture = fixtures::step_picture(0).pixelColor(0, 0);
    const QPoint corner(2 * (4 + 1), 2 * (144 + 1)); // Image1's top-left, in device pixels
    QCOMPARE(shot.pixelColor(corner), picture);
    QCOMPARE(shot.pixelColor(corner + QPoint(79, 79)), picture);
    QVERIFY(shot.pixelColor(corner + QPoint(80, 40)) != picture);
    QVERIFY(shot.pixelColor(corner + QPoint(40, 80)) != picture);
    QCOMPARE(run_length(shot, corner + QPoint(20, 20), QPoint(1, 0)), 80);
    QCOMPARE(run_length(shot, corner + QPoint(20, 20), QPoint(0, 1)), 80);
    // The panel's red fill inside its bevel, one logical pixel wide, clear of the caption.
    const QPoint inside(2 * 240 + 2, 2 * 120 + 2);
    QCOMPARE(shot.pixelColor(inside), TForm1::clRed());
    QCOMPARE(run_length(shot, inside, QPoint(1, 0)), 26 - 4);
    QCOMPARE(run_length(shot, inside, QPoint(0, 1)), 34 - 4);
}

QTEST_MAIN(TestScale)
#include "test_scale.moc"
