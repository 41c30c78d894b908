/*
 * Paints the board with QPainter at the coordinates given by functions such as lpt_pin() and
 * latch_pin(), either as a fixed picture for a step or as a live picture of a board's present
 * state. Both start from blank_board() and share the connector, trace, latch, driver and spindle
 * routines, and in both what is painted later covers what is already there. Step pictures end as
 * 8-bit indexed images. Live frames stay RGB32: each copies a background drawn once and lays the
 * lit lines, open transistors, readings and rotors over it. Fonts, background and reading sprites
 * sit in function statics without locks around the sprites, so drawing belongs to one thread,
 * after the GUI application object exists.
 */
#include "board/board_drawing.h"

#include "board/data_byte.h"

#include "board/board_model.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>

#include <cmath>
#include <cstring>

namespace qor::board {
namespace {

// The colours down to kMotor are also listed in palette(). One used in a step picture but absent
// from that list would come out as the nearest listed colour.
const QColor kBoard(0xdc, 0xe9, 0xd5);
const QColor kEdge(0x9c, 0xb8, 0x94);
const QColor kTrace(0xa0, 0x88, 0x50);
const QColor kPad(0xc8, 0xa0, 0x40);
const QColor kPadEdge(0x80, 0x60, 0x20);
const QColor kChip(0x3c, 0x42, 0x48);
const QColor kWhite(0xff, 0xff, 0xff);
const QColor kText(0x20, 0x20, 0x20);
const QColor kPart(0xc0, 0xc8, 0xd0);
const QColor kPartEdge(0x60, 0x68, 0x70);
const QColor kLead(0x50, 0x50, 0x50);
const QColor kPlug(0xe8, 0xe0, 0xc8);
const QColor kMotor(0x80, 0x90, 0xa0);
// Live view only: an open transistor, and the expected readings.
const QColor kOpen(0x30, 0xb0, 0x30);
const QColor kReading(0x10, 0x30, 0x90);

// A fixed font file, so that the pictures come out the same wherever they are drawn.
QString font_family() {
    // Runs once, when text is first drawn or measured. A font file that is not there is skipped
    // and the same family name returned, so Qt then looks for an installed font of that name or
    // substitutes another, and text widths may change with it.
    static const QString family = [] {
        for (const char* path : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                 "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"}) {
            if (QFile::exists(path))
                QFontDatabase::addApplicationFont(path);
        }
        return QStringLiteral("DejaVu Sans");
    }();
    return family;
}

// The size is in pixels, not points, so text does not grow with the screen's DPI. Without
// antialiasing each glyph has a single colour, which keeps blended shades out of the indexed step
// pictures.
QFont font(int pixels, bool bold = false) {
    QFont f(font_family());
    f.setPixelSize(pixels);
    f.setBold(bold);
    f.setStyleStrategy(QFont::NoAntialias);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

// Hard edges and unsmoothed type, so that a drawing is the same bytes on every machine.
void crisp(QPainter& p) {
    // Render hints belong to the painter and not to the image, so draw_live() has to set them
    // again when it opens a new painter on its copy of the background.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
}

// The board's ground under the 44 px heading, with its edge.
QImage blank_board(int width) {
    // Only the width varies. The edge is still kSize wide in a live picture, which leaves the
    // strip to its right for the motors.
    QImage art(width, kSize, QImage::Format_RGB32);
    art.fill(kBoard);
    QPainter p(&art);
    crisp(p);
    p.setPen(QPen(kEdge, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(1, 45, kSize - 3, kSize - 47));
    return art;
}

void pad(QPainter& p, QPoint at) {
    p.setPen(kPadEdge);
    p.setBrush(kPad);
    p.drawEllipse(at, 3, 3);
}

// Square caps lengthen each end by half the line's width, so that two segments of a trace meet at
// a corner without a notch.
void line(QPainter& p, const QColor& c, QPoint a, QPoint b, int width = 2) {
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::SquareCap));
    p.drawLine(a, b);
}

// An orthogonal trace through the given corners.
void trace(QPainter& p, std::initializer_list<QPoint> points, const QColor& c = kTrace) {
    // prev points into the initializer list, whose array lives until the call returns. The first
    // point only sets it, so a single point draws nothing.
    const QPoint* prev = nullptr;
    for (const QPoint& pt : points) {
        if (prev)
            line(p, c, *prev, pt);
        prev = &pt;
    }
}

void dot(QPainter& p, QPoint at, const QColor& c = kTrace) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(at, 3, 3);
}

void text(QPainter& p, const QRect& r, int flags, const QString& s, int px = 11, bool bold = false,
          const QColor& c = kText) {
    p.setFont(font(px, bold));
    p.setPen(c);
    p.drawText(r, flags, s);
}

void ground_symbol(QPainter& p, QPoint at) {
    line(p, kLead, at, at + QPoint(6, 0), 1);
    line(p, kLead, at + QPoint(6, -4), at + QPoint(6, 4), 2);
    line(p, kLead, at + QPoint(9, -2), at + QPoint(9, 2), 1);
}

// A transistor's round body with its base bar, in the colour of its state.
void transistor_body(QPainter& p, QPoint c, const QColor& body) {
    p.setPen(QPen(kPartEdge, 1));
    p.setBrush(body);
    p.drawEllipse(c, 9, 9);
    line(p, kLead, c + QPoint(-4, -5), c + QPoint(-4, 5), 2);
}

// The leads go in first and the body covers their inner ends. The body is a function of its own so
// that draw_live() can repaint it in another colour and leave the leads alone. The emitter is
// always taken to ground.
void transistor(QPainter& p, QPoint c, QPoint base, QPoint collector, QPoint emitter) {
    line(p, kLead, base, c + QPoint(-6, 0), 2);
    line(p, kLead, c + QPoint(4, -4), collector, 2);
    line(p, kLead, c + QPoint(4, 4), emitter, 2);
    transistor_body(p, c, kPart);
    ground_symbol(p, emitter);
}

// Caption lines, the first in bold, from x = 62 to the picture's right margin.
constexpr int kCaptionLeft = 62;
// The 66 is the left edge of 62 plus a right margin of 4. caption_overflow() measures against this
// same width.
constexpr int kCaptionWidth = kSize - 66;

// Lines are 19 px apart, so the 44 px heading holds two: they start at y = 3 and y = 22, while a
// third would start at 41 and run onto the board. Text wider than its rectangle is clipped, not
// wrapped.
void caption(QPainter& p, int step) {
    p.fillRect(QRect(0, 0, kSize, 44), kWhite);
    line(p, kEdge, QPoint(0, 44), QPoint(kSize - 1, 44), 1);
    const QStringList lines = step_caption(step);
    text(p, QRect(6, 3, 60, 18), Qt::AlignLeft | Qt::AlignVCenter,
         QStringLiteral("шаг %1").arg(step), 12, true, kPartEdge);
    for (int i = 0; i < lines.size(); ++i)
        text(p, QRect(kCaptionLeft, 3 + i * 19, kCaptionWidth, 18),
             Qt::AlignLeft | Qt::AlignVCenter, lines[i], 13, i == 0);
}

void connector(QPainter& p) {
    p.setPen(QPen(kPartEdge, 1));
    p.setBrush(kPlug);
    p.drawRoundedRect(QRect(30, 64, 36, 312), 6, 6);
    text(p, QRect(24, 46, 48, 16), Qt::AlignCenter, QStringLiteral("LPT"), 12, true);
    for (int pin = 1; pin <= 25; ++pin)
        pad(p, lpt_pin(pin));
    for (int pin = 2; pin <= 9; ++pin) {
        const QPoint at = lpt_pin(pin);
        text(p, QRect(2, at.y() - 8, 28, 16), Qt::AlignRight | Qt::AlignVCenter,
             QString::number(pin), 11, true);
    }
    // kGroundPin only places this label. The digits are a literal and must be changed along with
    // the constant.
    const QPoint g = lpt_pin(kGroundPin);
    text(p, QRect(68, g.y() - 8, 20, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("18"),
         11, true);
}

// Each data bit has its own vertical lane, 7 px from the next: bit 0 runs at x = 92 and bit 7 at
// 141, left of the latch bodies, which begin at 150.
int bus_x(int bit) {
    return 92 + bit * 7;
}

// Data lines from the connector to the latches and the spindle stage; the lines in the mask
// are drawn red.
void data_lines(QPainter& p, int lit_mask, bool lit_only = false) {
    // Bits 0 to 3 go to the same input of all three latches, bits 4 to 6 each to the enable of one
    // latch, and bit 7 to the spindle resistor. With a mask of 33 (0x21), bit 0 is red to three
    // latches and bit 5 is red to the enable of latch 1. With lit_only the unlit bits are skipped,
    // so that the live view adds red lines to a background that already has the others.
    for (int bit = 0; bit < 8; ++bit) {
        if (lit_only && !(lit_mask >> bit & 1))
            continue;
        const QColor c = lit_mask >> bit & 1 ? kRed : kTrace;
        const QPoint from = lpt_pin(pin_of_bit(bit));
        const int x = bus_x(bit);
        std::vector<QPoint> ends;
        if (bit < 4) {
            for (int axis = X; axis <= Z; ++axis)
                ends.push_back(latch_pin(axis, kLatchInputs[bit]));
        } else if (bit < 7) {
            ends.push_back(latch_pin(bit - 4, kLatchEnables[0]));
        } else {
            ends.push_back(spindle_resistor_in());
        }
        // The vertical run has to take in the connector pin's own height as well as the branches,
        // so the range starts there. A pin at y = 100 with branches at 150, 290 and 430 would give
        // one run from 100 to 430; branches above the pin lower the start instead.
        int low = from.y(), high = from.y();
        for (const QPoint& e : ends) {
            low = std::min(low, e.y());
            high = std::max(high, e.y());
        }
        trace(p, {from, QPoint(x, from.y())}, c);
        trace(p, {QPoint(x, low), QPoint(x, high)}, c);
        for (const QPoint& e : ends) {
            trace(p, {QPoint(x, e.y()), e}, c);
            dot(p, QPoint(x, e.y()), c);
        }
    }
}

// Everything is placed from pin 1: the body starts 10 px above it. Pins 1 to 7 are on the left and
// 8 to 14 on the right, each number written inside the body beside its pin.
void latch(QPainter& p, int axis) {
    const QPoint top = latch_pin(axis, 1);
    const QRect body(150, top.y() - 10, 54, 90);
    text(p, QRect(130, top.y() - 29, 140, 16), Qt::AlignLeft | Qt::AlignVCenter, latch_name(axis),
         12, true);
    p.setPen(QPen(kChip, 1));
    p.setBrush(kChip);
    p.drawRect(body);
    p.setBrush(kBoard);
    // Angles are in sixteenths of a degree, counter-clockwise from three o'clock. Starting at 180°
    // and sweeping 180° fills the lower half of the circle, in the board's colour, so that it
    // looks like a notch cut into the chip's top edge.
    p.drawPie(QRect(body.center().x() - 5, body.top() - 5, 10, 10), 180 * 16, 180 * 16);
    for (int pin = 1; pin <= 14; ++pin) {
        const QPoint at = latch_pin(axis, pin);
        const bool left = pin <= 7;
        line(p, kPadEdge, at, QPoint(left ? body.left() : body.right(), at.y()), 3);
        pad(p, at);
        text(p,
             left ? QRect(body.left() + 3, at.y() - 6, 22, 12)
                  : QRect(body.right() - 24, at.y() - 6, 22, 12),
             (left ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, QString::number(pin), 10,
             false, kWhite);
    }
    // Outputs to the bases of the four drivers.
    trace(p, {latch_pin(axis, 14), driver_base(axis, 0)});
    // These pins turn in vertical lanes at x = 234 or 240, and pin 9 has the outer lane to itself.
    // The pin numbers are written out here, while draw_live() and probe_point() take theirs from
    // kLatchOutputs, so both must name the same pins in the same order.
    trace(p, {latch_pin(axis, 13), QPoint(234, latch_pin(axis, 13).y()),
              QPoint(234, driver_base(axis, 1).y()), driver_base(axis, 1)});
    trace(p, {latch_pin(axis, 9), QPoint(240, latch_pin(axis, 9).y()),
              QPoint(240, driver_base(axis, 2).y()), driver_base(axis, 2)});
    trace(p, {latch_pin(axis, 8), QPoint(234, latch_pin(axis, 8).y()),
              QPoint(234, driver_base(axis, 3).y()), driver_base(axis, 3)});
}

// black makes the leads from collector to motor connector black and one pixel thicker. draw_step()
// sets it for steps 10 to 14; the live background leaves it off.
void drivers(QPainter& p, int axis, bool black) {
    for (int t = 0; t < 4; ++t) {
        transistor(p, driver_centre(axis, t), driver_base(axis, t), driver_collector(axis, t),
                   driver_emitter(axis, t));
        line(p, black ? kBlack : kLead, driver_collector(axis, t), black_lead(axis, t),
             black ? 3 : 2);
        pad(p, black_lead(axis, t));
    }
    // Motor connector: four coil leads and the +12 V common.
    const QPoint first = black_lead(axis, 0);
    const QPoint last = black_lead(axis, 3);
    p.setPen(QPen(kPartEdge, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(first.x() - 8, first.y() - 10, 36, last.y() - first.y() + 20));
    for (int t = 0; t < 4; ++t)
        pad(p, black_lead(axis, t));
    pad(p, motor_common(axis));
    text(p, QRect(438, first.y() + 8, 60, 14), Qt::AlignLeft | Qt::AlignVCenter,
         QStringLiteral("+12 В"), 10);
    static const char* const names[3] = {"мотор X", "мотор Y", "мотор Z"};
    text(p, QRect(438, last.y() - 14, 62, 16), Qt::AlignLeft | Qt::AlignVCenter,
         QString::fromUtf8(names[axis]), 11, true);
    // The numbering runs on from one axis to the next: transistor 2 of axis 1 is 1 × 4 + 2 + 1, so
    // VT7, and the last one of axis 2 is VT12.
    for (int t = 0; t < 4; ++t)
        text(p, QRect(304, driver_centre(axis, t).y(), 30, 12), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("VT%1").arg(axis * 4 + t + 1), 9, false, kPartEdge);
}

void spindle(QPainter& p) {
    const QPoint in = spindle_resistor_in(), out = spindle_resistor_out();
    p.setPen(QPen(kPartEdge, 1));
    p.setBrush(kPart);
    // The lead is drawn from end to end first, and the resistor's box, 14 px in from either end,
    // then covers its middle. line() changes the pen but not the brush, so the box still gets the
    // kPart fill set above.
    line(p, kLead, in, out, 2);
    p.drawRect(QRect(in.x() + 14, in.y() - 6, out.x() - in.x() - 28, 12));
    text(p, QRect(in.x() + 10, in.y() - 24, 60, 16), Qt::AlignCenter, QStringLiteral("R база"), 10);
    pad(p, in);
    trace(p, {out, spindle_base()});
    transistor(p, spindle_centre(), spindle_base(), spindle_collector(), spindle_emitter());
    text(p, QRect(246, 448, 80, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("КТ972"), 11,
         true);
    line(p, kLead, spindle_collector(), spindle_output(), 2);
    pad(p, spindle_output());
    text(p, QRect(330, spindle_output().y() - 18, 90, 14), Qt::AlignLeft | Qt::AlignVCenter,
         QStringLiteral("шпиндель"), 11, true);
    // Supply terminals.
    p.setPen(QPen(kPartEdge, 1));
    p.setBrush(kPlug);
    p.drawRect(QRect(456, 400, 24, 64));
    pad(p, supply_12v());
    pad(p, supply_ground());
    text(p, QRect(400, supply_12v().y() - 8, 52, 16), Qt::AlignRight | Qt::AlignVCenter,
         QStringLiteral("+12 В"), 11, true);
    text(p, QRect(400, supply_ground().y() - 8, 52, 16), Qt::AlignRight | Qt::AlignVCenter,
         QStringLiteral("земля"), 11, true);
}

void motors(QPainter& p) {
    static const char* const names[3] = {"мотор X", "мотор Y", "мотор Z"};
    for (int axis = X; axis <= Z; ++axis) {
        const QPoint plug = motor_plug(axis), c = motor_centre(axis);
        // Five wires 6 px apart, from 12 px above the centre to 12 px below; the fifth is the
        // common one and is not black. They are drawn before the plug and the motor, which hide
        // their ends: 12 px off centre the edge of the 40 px circle lies about 38.2 px out, just
        // beyond the 38 used here.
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
        text(p, QRect(c.x() - 50, c.y() + 42, 100, 16), Qt::AlignCenter,
             QString::fromUtf8(names[axis]), 12, true);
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
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(m.at, 7, 7);
    p.setPen(Qt::NoPen);
    p.setBrush(m.colour);
    p.drawEllipse(m.at, 3, 3);
}

// Sixteen entries, whose order gives the pixel indices of a step picture. kOpen and kReading are
// left out because the live view is never converted to indexed form.
QList<QRgb> palette() {
    QList<QRgb> colours;
    for (const QColor& c : {kBoard, kEdge, kTrace, kPad, kPadEdge, kChip, kWhite, kText, kPart,
                            kPartEdge, kLead, kPlug, kMotor, kRed, kBlue, kBlack})
        colours << c.rgb();
    return colours;
}

} // namespace

// Uses the same fonts as caption(), 13 px with only the first line bold, so the two must change
// together. A line exactly kCaptionWidth wide still fits, and an empty list means that no line is
// too wide.
QStringList caption_overflow(int step) {
    QStringList cut;
    const QStringList lines = step_caption(step);
    for (int i = 0; i < lines.size(); ++i)
        if (QFontMetrics(font(13, i == 0)).horizontalAdvance(lines[i]) > kCaptionWidth)
            cut << lines[i];
    return cut;
}

QImage draw_step(int step) {
    QImage art = blank_board(kSize);
    {
        // The inner block ends the painter before the finished image is read for conversion.
        QPainter p(&art);
        crisp(p);
        if (step == 15) {
            motors(p);
            motor_hint(p);
        } else {
            // Steps 1 to 8 light one data line each: step 3 gives 1 << 2 = 4, which is bit 2
            // alone. At the other steps no line is lit.
            const int lit = step >= 1 && step <= 8 ? 1 << (step - 1) : 0;
            connector(p);
            data_lines(p, lit);
            for (int axis = X; axis <= Z; ++axis) {
                latch(p, axis);
                drivers(p, axis, step >= 10 && step <= 14);
            }
            spindle(p);
        }
        // Marks come after the parts so that nothing covers them, and the caption last, so that
        // its white band wipes whatever reached into the heading.
        for (const Mark& m : step_marks(step))
            mark(p, m);
        caption(p, step);
    }
    // Given a colour table, Qt takes the nearest entry for each pixel. With hard edges and listed
    // colours that is an exact match, so the picture loses nothing.
    return art.convertToFormat(QImage::Format_Indexed8, palette(), Qt::ThresholdDither);
}

// The centres are at y = 120, 255 and 390. A motor's texts reach 62 px above its centre and 58 px
// below, 120 in all, so the spacing of 135 keeps neighbours apart.
QPoint live_motor_centre(int axis) {
    return {kSize + 90, 120 + axis * 135};
}

QPoint probe_point(const Reading& r) {
    // The cast needs Axis to have the same values as the X, Y and Z indices that the coordinate
    // functions take. The data line and spindle cases do not use it.
    const int axis = static_cast<int>(r.axis);
    switch (r.probe) {
    case Probe::DataLine:
        return lpt_pin(pin_of_bit(r.index));
    case Probe::LatchInput:
        return latch_pin(axis, kLatchInputs[r.index]);
    case Probe::LatchEnable:
        return latch_pin(axis, kLatchEnables[0]);
    case Probe::LatchOutput:
        return latch_pin(axis, kLatchOutputs[r.index]);
    case Probe::DriverLead:
        return black_lead(axis, r.index);
    case Probe::SpindleResistor:
        return spindle_resistor_in();
    case Probe::SpindleTransistor:
        return spindle_output();
    }
    // Reached only by a probe value that has no case above; its reading would land at the
    // picture's top left corner.
    return {};
}

namespace {

// A reading in small type on a white ground, left or right of its point.
// A reading in small type on a white ground, left or right of its point. The few distinct
// texts are drawn once and copied after that: type is what a frame costs most.
void reading(QPainter& p, QPoint at, const QString& s, bool left) {
    // The key is the text alone, so font and colour have to be the same for every reading. Entries
    // are never dropped, which suits a small set of texts; one that changed constantly would make
    // the cache grow without end.
    static QHash<QString, QImage> sprites;
    auto it = sprites.find(s);
    if (it == sprites.end()) {
        const QFont f = font(9);
        QImage sprite(QFontMetrics(f).horizontalAdvance(s) + 4, 11, QImage::Format_RGB32);
        sprite.fill(kWhite);
        QPainter sp(&sprite);
        sp.setFont(f);
        sp.setPen(kReading);
        sp.drawText(sprite.rect(), Qt::AlignCenter, s);
        it = sprites.insert(s, sprite);
    }
    // The sprite is 11 px high and starts 13 px above the point, so it stays clear of the pad's
    // centre. On the left its right edge ends 8 px short of the point, which is why the width is
    // needed.
    const int w = it->width();
    p.drawImage(left ? QPoint(at.x() - 8 - w, at.y() - 13) : QPoint(at.x() + 6, at.y() - 13), *it);
}

void live_motor(QPainter& p, int axis, const BoardLogic::Motor& m) {
    const QPoint c = live_motor_centre(axis);
    p.setPen(QPen(kPartEdge, 1));
    p.setBrush(kMotor);
    p.drawEllipse(c, 40, 40);
    // 200 steps a revolution; the rotor's mark turns clockwise for forward steps.
    const double turn = 2 * M_PI * m.position / 200.0;
    // Position 0 points straight up; y grows downwards, hence the minus before the cosine.
    // Position 50 is a quarter turn, giving an offset of (34, 0), to the right. Position 250 looks
    // the same, and only the count below tells them apart.
    const QPoint tip =
        c + QPoint(int(std::lround(34 * std::sin(turn))), int(std::lround(-34 * std::cos(turn))));
    line(p, kWhite, c, tip, 4);
    p.setBrush(kPart);
    p.drawEllipse(c, 8, 8);
    text(p, QRect(c.x() - 80, c.y() + 42, 160, 16), Qt::AlignCenter,
         QStringLiteral("%1%2 шагов").arg(m.position > 0 ? "+" : "").arg(m.position), 11);
}

// Everything of the live view that no byte changes, drawn once.
const QImage& live_background() {
    static const QImage background = [] {
        QImage art = blank_board(kLiveWidth);
        QPainter p(&art);
        crisp(p);
        connector(p);
        data_lines(p, 0);
        for (int axis = X; axis <= Z; ++axis) {
            latch(p, axis);
            drivers(p, axis, false);
        }
        spindle(p);
        static const char* const names[3] = {"мотор X", "мотор Y", "мотор Z"};
        for (int axis = X; axis <= Z; ++axis) {
            const QPoint c = live_motor_centre(axis);
            text(p, QRect(c.x() - 80, c.y() - 62, 160, 16), Qt::AlignCenter,
                 QString::fromUtf8(names[axis]), 12, true);
        }
        // The heading is cleared after the parts are drawn but left empty: its two lines change
        // from frame to frame and are written by draw_live().
        p.fillRect(QRect(0, 0, kLiveWidth, 44), kWhite);
        line(p, kEdge, QPoint(0, 44), QPoint(kLiveWidth - 1, 44), 1);
        return art;
    }();
    return background;
}

} // namespace

QImage draw_live(const BoardLogic& b, const QString& note) {
    // The copy shares its pixels until the painter below opens on it and detaches them, so the
    // static background stays unchanged for the next frame.
    QImage art = live_background();
    QPainter p(&art);
    crisp(p);
    if (b.lines())
        data_lines(p, b.lines(), true);
    const Axis axes[] = {Axis::X, Axis::Y, Axis::Z};
    for (int axis = X; axis <= Z; ++axis) {
        // Bit n of the held value stands for output n and driver n. A value of 5 turns outputs 0
        // and 2 red and drivers 0 and 2 to kOpen, while the rest keep the look they have in the
        // background.
        const int held = b.latch(axes[axis]);
        for (int bit = 0; bit < 4; ++bit) {
            if (!(held >> bit & 1))
                continue;
            p.setPen(Qt::NoPen);
            p.setBrush(kRed);
            p.drawEllipse(latch_pin(axis, kLatchOutputs[bit]), 4, 4);
            transistor_body(p, driver_centre(axis, bit), kOpen);
        }
    }
    if (b.spindle())
        transistor_body(p, spindle_centre(), kOpen);
    text(p, QRect(330, spindle_output().y() + 4, 90, 14), Qt::AlignLeft | Qt::AlignVCenter,
         b.spindle() ? QStringLiteral("вкл") : QStringLiteral("выкл"), 11, true,
         b.spindle() ? kOpen : kPartEdge);
    for (const Reading& r : readings(b)) {
        // Left of the point where the right side is taken by a chip or a connector's labels.
        const bool left = r.probe == Probe::LatchInput || r.probe == Probe::LatchEnable ||
                          r.probe == Probe::DriverLead || r.probe == Probe::SpindleTransistor;
        reading(p, probe_point(r), QString::fromStdString(r.text), left);
    }
    for (int axis = X; axis <= Z; ++axis)
        live_motor(p, axis, b.motor(axes[axis]));
    // The byte is given in both bases, the hex padded to two digits: 33 reads as 33 (0x21).
    text(p, QRect(8, 3, kLiveWidth - 16, 18), Qt::AlignLeft | Qt::AlignVCenter,
         QStringLiteral("на линиях данных %1 (0x%2); показания — между точкой и землей (18)")
             .arg(b.lines())
             .arg(b.lines(), 2, 16, QLatin1Char('0')),
         13, true);
    text(p, QRect(8, 22, kLiveWidth - 16, 18), Qt::AlignLeft | Qt::AlignVCenter, note, 12);
    return art;
}

// Expects one byte per pixel, as in the Indexed8 pictures from draw_step(), since w bytes are
// copied from each row.
QByteArray bmp8(const QImage& indexed) {
    const int w = indexed.width(), h = indexed.height();
    const int stride = (w + 3) / 4 * 4;
    // File header, info header and 256 palette entries of 4 bytes: the pixels start at byte 1078.
    const int offset = 14 + 40 + 256 * 4;
    const int size = offset + stride * h;
    QByteArray b(size, '\0');
    // The format is little-endian, so the low byte is written first whatever the machine's own
    // order: 0x1234 becomes 34 12.
    auto put16 = [&](int at, quint16 v) {
        b[at] = char(v & 0xFF);
        b[at + 1] = char(v >> 8);
    };
    auto put32 = [&](int at, quint32 v) {
        put16(at, quint16(v & 0xFFFF));
        put16(at + 2, quint16(v >> 16));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, quint32(size));
    put32(10, quint32(offset));
    put32(14, 40);
    put32(18, quint32(w));
    put32(22, quint32(h));
    put16(26, 1);
    put16(28, 8);
    put32(34, quint32(stride * h));
    put32(38, 3780); // 96 dpi
    put32(42, 3780);
    put32(46, 256);
    // An entry is stored as blue, green, red and a zero byte. The sixteen colours of a step
    // picture fill the first 64 bytes, and the remaining entries stay black.
    const QList<QRgb> table = indexed.colorTable();
    for (int i = 0; i < table.size() && i < 256; ++i) {
        b[54 + i * 4] = char(qBlue(table[i]));
        b[54 + i * 4 + 1] = char(qGreen(table[i]));
        b[54 + i * 4 + 2] = char(qRed(table[i]));
    }
    for (int y = 0; y < h; ++y)
        std::memcpy(b.data() + offset + (h - 1 - y) * stride, indexed.constScanLine(y), size_t(w));
    return b;
}

QImage contact_sheet() {
    const int cell = kSize / 2;
    QImage sheet(cell * 4, cell * 4, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    // The pictures shrink to less than half size, where thin traces would drop out without
    // smoothing.
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Four to a row, in step order: step 6 goes to column 2 of row 1. The 2 px taken off each cell
    // leave a white gap. Conversion to RGB32 gives the smoothing real colours to blend.
    for (int step = 0; step < 16; ++step)
        p.drawImage(QRect((step % 4) * cell, (step / 4) * cell, cell - 2, cell - 2),
                    draw_step(step).convertToFormat(QImage::Format_RGB32));
    return sheet;
}

} // namespace qor::board
