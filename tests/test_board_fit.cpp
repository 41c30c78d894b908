// The board window on the screens of bench PCs that still have a parallel port: whole on the
// screen, beside the main window or carrying the work over it, the drawing's type at least the
// screen's smallest, every control whole, every row of the longest check list readable.

#include "board/bands.h"
#include "board/board_model.h"
#include "board/live_view.h"
#include "board_pair.h"
#include "diagnosis/step_points.h"
#include "fixtures.h"
#include "port/simulated_board.h"
#include "port/tap_port.h"
#include "ui/board_view.h"
#include "ui/error_box.h"
#include "ui/meter_panel.h"
#include "ui/report_head.h"
#include "ui/step_panel.h"
#include "ui/tform1.h"
#include "ui/window_fit.h"

#include <QAbstractButton>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

using namespace qor;

namespace {

// Not shown: each test places the windows first.
struct Pair : fixtures::BoardPair {
    Pair() : BoardPair(false) {}
};

// The main window's frame where a window manager puts a new window: top left, its title bar
// and borders around the 512 x 649 client area.
const QMargins kFrame(4, 24, 4, 4);
QRect main_frame(QPoint at = {0, 0}) {
    return QRect(at, QSize(512, 649)).marginsAdded(kFrame);
}

} // namespace

class TestBoardFit : public QObject {
    Q_OBJECT
private slots:
    void placed_whole_on_the_screen_data();
    void placed_whole_on_the_screen();
    void the_window_at_each_screen_data();
    void the_window_at_each_screen();
    void smaller_than_the_drawing_it_pans();
    void readings_on_the_drawing_never_overlap();
};

void TestBoardFit::placed_whole_on_the_screen_data() {
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QPoint>("main_at");
    QTest::addColumn<bool>("beside");
    QTest::addColumn<int>("min_text");
    QTest::newRow("1024x768") << QSize(1024, 768) << QPoint(0, 0) << false << 10;
    QTest::newRow("1366x768") << QSize(1366, 768) << QPoint(0, 0) << false << 11;
    QTest::newRow("1280x1024") << QSize(1280, 1024) << QPoint(0, 0) << true << 11;
    QTest::newRow("1280x1024, main window in the middle")
        << QSize(1280, 1024) << QPoint(384, 100) << false << 11;
    QTest::newRow("1600x1200") << QSize(1600, 1200) << QPoint(0, 0) << true << 11;
    QTest::newRow("1920x1080, main window right")
        << QSize(1920, 1080) << QPoint(1400, 0) << true << 11;
}

// The board window's frame lies inside the screen's free area; beside the main window it leaves
// the main window's frame uncovered.
void TestBoardFit::placed_whole_on_the_screen() {
    QFETCH(QSize, screen);
    QFETCH(QPoint, main_at);
    QFETCH(bool, beside);
    QFETCH(int, min_text);
    const QRect available(QPoint(0, 0), screen);
    const fit::Placement p = fit::place(available, main_frame(main_at), kFrame);
    QCOMPARE(p.beside, beside);
    QVERIFY(available.contains(p.client.marginsAdded(kFrame)));
    if (beside)
        QVERIFY(!p.client.marginsAdded(kFrame).intersects(main_frame(main_at)));
    QCOMPARE(fit::min_text_px(screen), min_text);
    const double scale = fit::min_scale(screen);
    QVERIFY(fit::kDrawingText * scale >= min_text - 1e-9);
    // The window takes a shape in which the drawing has room at the smallest scale.
    const QSize need = fit::needed(fit::shape_for(p.client.size(), scale), scale);
    QVERIFY2(p.client.width() >= need.width() && p.client.height() >= need.height(),
             qPrintable(QStringLiteral("%1x%2").arg(p.client.width()).arg(p.client.height())));
}

void TestBoardFit::the_window_at_each_screen_data() {
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<int>("step");
    // The meter's chooser open, and a note under the meter's state.
    QTest::addColumn<bool>("meter");
    for (const QSize screen : {QSize(1024, 768), QSize(1366, 768), QSize(1280, 1024)})
        for (const auto& [step, meter] : {std::pair(14, false), {15, false}, {14, true}}) {
            const QByteArray name =
                QStringLiteral("%1x%2, step %3%4")
                    .arg(screen.width())
                    .arg(screen.height())
                    .arg(step)
                    .arg(meter ? QStringLiteral(", meter chooser and note") : QString())
                    .toUtf8();
            QTest::newRow(name.constData()) << screen << step << meter;
        }
}

// The real window, placed for the screen: the drawing whole and no smaller than the screen's
// smallest type allows, every control of the window inside it and at least as wide as its
// caption, and every row of the check list as high and wide as its texts.
void TestBoardFit::the_window_at_each_screen() {
    QFETCH(QSize, screen);
    QFETCH(int, step);
    QFETCH(bool, meter);
    Pair w;
    while (w.form.procedure().step_no() < step)
        w.form.Button2Click();

    const fit::Placement p =
        w.view.fit_to_screen(QRect(QPoint(0, 0), screen), main_frame(), kFrame);
    w.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.view));
    QCOMPARE(w.view.geometry(), p.client);
    if (meter) {
        // No port: the note says no reading is taken.
        w.view.no_port(0x378);
        QVERIFY(!w.view.meter_panel()->note_text().isEmpty());
        // A window of its own, whole on the screen, that takes no room from this one.
        w.view.meter_panel()->chooser_button()->click();
        QDialog* box = w.view.meter_panel()->chooser();
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QVERIFY2(QRect(QPoint(0, 0), screen).contains(box->frameGeometry()),
                 qPrintable(QStringLiteral("%1x%2").arg(box->width()).arg(box->height())));
    }
    QCoreApplication::processEvents();

    const double scale = w.view.canvas()->scale();
    QVERIFY2(fit::kDrawingText * scale >= fit::min_text_px(screen) - 1e-9,
             qPrintable(QString::number(scale)));
    // The drawing is whole: the canvas is not cut by its frame.
    QCOMPARE(w.view.canvas()->visibleRegion().boundingRect(), w.view.canvas()->rect());
    QTRY_COMPARE(w.view.canvas()->frame().size(), w.view.canvas()->size());

    // Nothing of the window lies over the drawing's area.
    QWidget* area = w.view.canvas()->parentWidget()->parentWidget();
    const QRect drawing(area->mapTo(&w.view, QPoint(0, 0)), area->size());
    for (QWidget* other :
         {static_cast<QWidget*>(w.view.check_list()), static_cast<QWidget*>(w.view.summary()),
          static_cast<QWidget*>(w.view.suspects()), static_cast<QWidget*>(w.view.step_panel()),
          static_cast<QWidget*>(w.view.report_button())}) {
        const QRect at(other->mapTo(&w.view, QPoint(0, 0)), other->size());
        QVERIFY2(!at.intersects(drawing), other->metaObject()->className());
    }
    const QRect inside = w.view.rect();
    for (QWidget* child : w.view.findChildren<QWidget*>()) {
        if (!child->isVisibleTo(&w.view) || child->parentWidget() == nullptr ||
            child->window() != &w.view)
            continue;
        const QRect at(child->mapTo(&w.view, QPoint(0, 0)), child->size());
        // Cell widgets scroll with the list; the list itself is inside.
        if (child->parentWidget() == w.view.check_list()->viewport() ||
            child->parentWidget()->parentWidget() == w.view.check_list()->viewport())
            continue;
        QVERIFY2(inside.contains(at), qPrintable(child->metaObject()->className() +
                                                 QStringLiteral(" ") + child->objectName()));
        if (auto* b = qobject_cast<QPushButton*>(child))
            QVERIFY2(b->width() >= b->fontMetrics().horizontalAdvance(b->text()),
                     qPrintable(b->text()));
    }
    if (step == kJogStep)
        for (int i = 0; i < 6; ++i)
            QVERIFY(w.view.step_panel()->jog_button(i)->isVisible());
    QCOMPARE(w.view.meter_panel()->connect_button()->isVisible(), meter);

    // Every row: two lines, the point's short name over what a good board shows, each whole in
    // its column's width and the row as high as both, the long name in its tooltip; the texts of
    // the other columns whole.
    QTableWidget* list = w.view.check_list();
    QCOMPARE(list->rowCount(), int(diagnosis::step_points(step).size()));
    const QFontMetrics fm(list->font());
    for (int row = 0; row < list->rowCount(); ++row) {
        const QStringList lines = list->item(row, 0)->text().split('\n');
        QCOMPARE(lines.size(), 2);
        const diagnosis::Point& point = w.view.row_point(row);
        QCOMPARE(lines[0], QString::fromStdString(point.node->short_name));
        QCOMPARE(lines[1], QString::fromStdString(board::expected_short(point.band)));
        // The point in full is the row's tooltip.
        QVERIFY2(list->item(row, 0)->toolTip().contains(QString::fromStdString(point.name)),
                 qPrintable(list->item(row, 0)->toolTip()));
        for (const QString& line : lines)
            QVERIFY2(fm.horizontalAdvance(line) + 8 <= list->columnWidth(0),
                     qPrintable(line + QStringLiteral(": %1 px").arg(list->columnWidth(0))));
        QVERIFY(2 * fm.lineSpacing() <= list->rowHeight(row));
        const QString s = list->item(row, 4)->text();
        QVERIFY2(fm.horizontalAdvance(s) <= list->columnWidth(4), qPrintable(s));
    }
    // The same for every point any step may give a row.
    for (int s = kFirstStep; s <= kLastStep; ++s)
        for (const auto* points : {&diagnosis::step_points(s), &diagnosis::other_points(s)})
            for (const diagnosis::Point& p : *points)
                for (const QString& line : {QString::fromStdString(p.node->short_name),
                                            QString::fromStdString(board::expected_short(p.band))})
                    QVERIFY2(fm.horizontalAdvance(line) + 8 <= list->columnWidth(0),
                             qPrintable(line + QStringLiteral(": %1 px in %2")
                                                   .arg(fm.horizontalAdvance(line))
                                                   .arg(list->columnWidth(0))));
    // On a 768 px high screen: eight rows whole at the least, the meter's note shown too, so
    // that the row in hand is never half hidden under the list's edge; and the report's head
    // takes no room from the list, lying beside the list's column rather than in it.
    if (screen.height() <= 768) {
        int whole = 0;
        for (int row = 0; row < list->rowCount(); ++row)
            whole += list->viewport()->rect().contains(list->visualItemRect(list->item(row, 0)));
        QVERIFY2(whole >= std::min(8, list->rowCount()),
                 qPrintable(QStringLiteral("%1 rows whole in %2 px")
                                .arg(whole)
                                .arg(list->viewport()->height())));
        QWidget* head = w.view.report_head();
        const int head_left = head->mapTo(&w.view, QPoint(0, 0)).x();
        const int list_left = list->mapTo(&w.view, QPoint(0, 0)).x();
        QVERIFY2(head_left + head->width() <= list_left,
                 qPrintable(QStringLiteral("head %1..%2, list from %3")
                                .arg(head_left)
                                .arg(head_left + head->width())
                                .arg(list_left)));
    }
    // The last row can be scrolled to.
    list->scrollToItem(list->item(list->rowCount() - 1, 0));
    QVERIFY(list->viewport()->rect().intersects(
        list->visualItemRect(list->item(list->rowCount() - 1, 0))));
}

// Made smaller than the drawing at the screen's smallest scale, the window keeps the scale and
// pans the drawing.
void TestBoardFit::smaller_than_the_drawing_it_pans() {
    Pair w;
    w.view.fit_to_screen(QRect(0, 0, 1024, 768), main_frame(), kFrame);
    w.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.view));
    // Made a little smaller by hand, the drawing follows down to the screen's smallest scale.
    w.view.resize(1000, 740);
    QTRY_VERIFY(w.view.canvas()->scale() < 0.99);
    QCOMPARE(w.view.shape(), fit::Shape::Wide);
    w.view.resize(700, 500);
    QCoreApplication::processEvents();
    QVERIFY(w.view.canvas()->scale() >= 10.0 / 11 - 1e-9);
    auto* area = qobject_cast<QScrollArea*>(w.view.canvas()->parentWidget()->parentWidget());
    QVERIFY(area);
    QVERIFY(area->horizontalScrollBar()->maximum() > 0 || area->verticalScrollBar()->maximum() > 0);
}

// The readings the window writes beside the points, at every step's state and with every line
// at 1, on a 12 V and a 24 V supply (its closed drivers' "≥ 19,2" is wider): none over another,
// none over the ground pin's "18", all on the drawing.
void TestBoardFit::readings_on_the_drawing_never_overlap() {
    std::vector<board::BoardLogic> states;
    for (int step = kFirstStep; step <= kLastStep; ++step)
        states.push_back(board::board_at(step));
    board::BoardLogic all_high;
    all_high.feed(0xff);
    states.push_back(all_high);
    const QPoint ground = board::lpt_pin(board::kGroundPin);
    const QRect eighteen(68, ground.y() - 8, 20, 16);
    for (std::size_t k = 0; k < 2 * states.size(); ++k) {
        const double supply = k < states.size() ? board::kDefaultSupply : 24.0;
        const std::vector<board::PlacedReading> placed =
            board::place_readings(states[k % states.size()], supply);
        QVERIFY(placed.size() > 40);
        for (std::size_t i = 0; i < placed.size(); ++i) {
            QVERIFY(QRect(0, 44, board::kLiveWidth, board::kSize - 44).contains(placed[i].rect));
            QVERIFY(!placed[i].rect.intersects(eighteen));
            for (std::size_t j = i + 1; j < placed.size(); ++j)
                QVERIFY2(!placed[i].rect.intersects(placed[j].rect),
                         qPrintable(QStringLiteral("state %1 at %2 V: %3 over %4")
                                        .arg(k % states.size())
                                        .arg(supply)
                                        .arg(QString::fromStdString(placed[i].point->id),
                                             QString::fromStdString(placed[j].point->id))));
        }
    }
}

QTEST_MAIN(TestBoardFit)
#include "test_board_fit.moc"
