/*
 * Paints one step's picture in layers on a blank board and returns it with a fixed colour table.
 * The jog step gets motors and a wiring hint, while other steps get the connector, data lines,
 * latches, drivers and spindle. Marks go over the board and the caption goes on last. The
 * caption's layout constants also serve the overflow check, so both measure against the same
 * width.
 */
#include "board/step_picture.h"

#include "board/bands.h"
#include "board/board_model.h"
#include "board/parts.h"
#include "board/simulator.h"
#include "board/steps.h"

#include <QFontMetrics>
#include <QPainter>

namespace qor::board {
using namespace paint;
namespace {

// Caption lines, the first in bold, from x = 62 to the picture's right margin.
constexpr int kCaptionLeft = 62;
// With a 500-pixel picture this is 434, so text runs from x = 62 to 496 and leaves 4 pixels free.
constexpr int kCaptionWidth = kSize - 66;

void caption(QPainter& p, int step) {
    p.fillRect(QRect(0, 0, kSize, 44), kWhite);
    line(p, kEdge, QPoint(0, 44), QPoint(kSize - 1, 44), 1);
    const QStringList lines = step_caption(step);
    text(p, QRect(6, 3, 60, 18), Qt::AlignLeft | Qt::AlignVCenter,
         QStringLiteral("шаг %1").arg(step), 12, true, kPartEdge);
    // Rows start at y = 3 and 22 and are 18 high, so two end above the rule at 44; a third would
    // cross it.
    for (int i = 0; i < lines.size(); ++i)
        text(p, QRect(kCaptionLeft, 3 + i * 19, kCaptionWidth, 18),
             Qt::AlignLeft | Qt::AlignVCenter, lines[i], 13, i == 0);
}

void motors(QPainter& p) {
    for (Axis axis : kAllAxes) {
        const QPoint plug = motor_plug(axis), c = motor_centre(axis);
        // Wires go first so that the plug, reaching 2 pixels past their start, and the motor's
        // disc cover their ends.
        for (int w = 0; w < 5; ++w)
            line(p, w == 4 ? kLead : kBlack, plug + QPoint(10, -12 + w * 6),
                 c + QPoint(-38, -12 + w * 6), 2);
        p.setPen(QPen(kPartEdge, 1));
        p.setBrush(kPlug);
        p.drawRect(QRect(plug.x() - 12, plug.y() - 20, 24, 40));
        p.setBrush(kMotor);
        p.drawEllipse(c, 40, 40);
        p.setBrush(kPart);
        p.drawEllipse(c, 10, 10);
        text(p, QRect(c.x() - 50, c.y() + 42, 100, 16), Qt::AlignCenter, motor_name(axis), 12,
             true);
    }
}

void motor_hint(QPainter& p) {
    text(p, QRect(16, 392, 250, 70), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
         QStringLiteral("Если роторы не вращаются, а шаги 1–14 в порядке, "
                        "неправильно подключены фазы двигателя."),
         12);
}

void mark(QPainter& p, const Mark& m) {
    p.setPen(QPen(m.colour, 2));
    // Without this the ring would be filled with whatever brush the previous drawing left set.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(m.at, 7, 7);
    p.setPen(Qt::NoPen);
    p.setBrush(m.colour);
    p.drawEllipse(m.at, 3, 3);
}

QList<QRgb> palette() {
    QList<QRgb> colours;
    for (const QColor& c : {kBoard, kEdge, kTrace, kPad, kPadEdge, kChip, kWhite, kText, kPart,
                            kPartEdge, kLead, kPlug, kMotor, kRed, kBlue, kBlack})
        colours << c.rgb();
    return colours;
}

} // namespace

QStringList caption_overflow(int step) {
    QStringList cut;
    const QStringList lines = step_caption(step);
    // Size and weight must match those in caption(), or the check measures other text than is
    // drawn; font metrics need a running QGuiApplication.
    for (int i = 0; i < lines.size(); ++i)
        if (QFontMetrics(font(13, i == 0)).horizontalAdvance(lines[i]) > kCaptionWidth)
            cut << lines[i];
    return cut;
}

QImage draw_step(int step) {
    QImage art = blank_board(kSize);
    {
        // The inner block ends the painter before the image is converted.
        QPainter p(&art);
        crisp(p);
        if (step == kJogStep) {
            motors(p);
            motor_hint(p);
        } else {
            // The data lines as the step's bytes leave them; the drivers in front where the
            // step measures them.
            connector(p);
            // Step 3 shows the byte 4; step 10 shows 0, because its last write closes the latches.
            data_lines(p, board_at(step).reference().lines());
            bool measures_drivers = false;
            for (const Ask& a : step_asks(step))
                measures_drivers = measures_drivers || a.point->stage == Stage::Driver;
            for (Axis axis : kAllAxes) {
                latch(p, axis);
                drivers(p, axis, measures_drivers);
            }
            spindle(p);
        }
        for (const Mark& m : step_marks(step))
            mark(p, m);
        caption(p, step);
    }
    return art.convertToFormat(QImage::Format_Indexed8, palette(), Qt::ThresholdDither);
}

} // namespace qor::board
