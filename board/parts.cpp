/*
 * Draws the board's parts with QPainter, from the bare ground up to the complete idle board that
 * idle_board() puts together. Coordinates come from shared geometry functions, so traces, pads and
 * leads meet without being passed around. Later strokes cover earlier ones, which makes the order
 * of calls part of the picture. The helpers change the painter's pen, brush or font and do not put
 * them back, so a caller sets its own before drawing or saves the painter around the whole. Text
 * size also depends on a per-thread floor that TextFloor holds.
 */
#include "board/parts.h"

#include <QFile>
#include <QFontDatabase>

#include <algorithm>
#include <vector>

namespace qor::board::paint {
namespace {

void ground_symbol(QPainter& p, QPoint at) {
    line(p, kLead, at, at + QPoint(6, 0), 1);
    line(p, kLead, at + QPoint(6, -4), at + QPoint(6, 4), 2);
    line(p, kLead, at + QPoint(9, -2), at + QPoint(9, 2), 1);
}

// The leads go first and the filled body covers their inner ends. The emitter is drawn as
// grounded, so the symbol sits at its outer end.
void transistor(QPainter& p, QPoint c, QPoint base, QPoint collector, QPoint emitter) {
    line(p, kLead, base, c + QPoint(-6, 0), 2);
    line(p, kLead, c + QPoint(4, -4), collector, 2);
    line(p, kLead, c + QPoint(4, 4), emitter, 2);
    transistor_body(p, c, kPart);
    ground_symbol(p, emitter);
}

// The least pixel size font() will give; 0 leaves sizes as asked. Being per thread, a floor raised
// in one thread does not change text painted in another.
thread_local int text_floor = 0;

int bus_x(int bit) {
    // The vertical runs stand 7 px apart, from x 92 for bit 0 to x 141 for bit 7, left of the
    // latch bodies at x 150.
    return 92 + bit * 7;
}

} // namespace

QString font_family() {
    // Runs once, so the font files are registered a single time. The family name is returned even
    // where neither file exists; Qt then picks a substitute.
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

TextFloor::TextFloor(int pixels) : before_(text_floor) {
    // An inner scope can raise the floor but not lower it: 10 inside 12 stays 12. The destructor
    // puts back the value saved here, so scopes must end in the reverse order of their start, on
    // the same thread.
    text_floor = std::max(text_floor, pixels);
}

TextFloor::~TextFloor() {
    text_floor = before_;
}

QFont font(int pixels, bool bold) {
    QFont f(font_family());
    f.setPixelSize(std::max(pixels, text_floor));
    f.setBold(bold);
    // The font asks for hard edges itself, to go with the painter hints that crisp() turns off.
    f.setStyleStrategy(QFont::NoAntialias);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

void crisp(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
}

QImage blank_board(int width) {
    // A new QImage holds undefined pixels; board_ground() must fill its full width and height
    // before anything else is drawn.
    QImage art(width, kSize, QImage::Format_RGB32);
    QPainter p(&art);
    crisp(p);
    board_ground(p, width);
    return art;
}

void board_ground(QPainter& p, int width) {
    p.fillRect(QRect(0, 0, width, kSize), kBoard);
    p.setPen(QPen(kEdge, 2));
    p.setBrush(Qt::NoBrush);
    // The outline is sized by kSize, not by width, so a wider picture has plain ground to its
    // right. It starts at y 45, just under the line of heading_band().
    p.drawRect(QRect(1, 45, kSize - 3, kSize - 47));
}

void pad(QPainter& p, QPoint at) {
    p.setPen(kPadEdge);
    p.setBrush(kPad);
    p.drawEllipse(at, 3, 3);
}

void line(QPainter& p, const QColor& c, QPoint a, QPoint b, int width) {
    // Square caps reach half a width past the ends, which fills the corners where trace() joins
    // separate segments.
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::SquareCap));
    p.drawLine(a, b);
}

void trace(QPainter& p, std::initializer_list<QPoint> points, const QColor& c) {
    // Points into the caller's list, which lives through the call. Fewer than two points draw
    // nothing.
    const QPoint* prev = nullptr;
    for (const QPoint& pt : points) {
        if (prev)
            line(p, c, *prev, pt);
        prev = &pt;
    }
}

void dot(QPainter& p, QPoint at, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(at, 3, 3);
}

void text(QPainter& p, const QRect& r, int flags, const QString& s, int px, bool bold,
          const QColor& c) {
    // font() may raise px to the current TextFloor, while r stays as given, so a tight box has to
    // allow for the larger text.
    p.setFont(font(px, bold));
    p.setPen(c);
    p.drawText(r, flags, s);
}

void transistor_body(QPainter& p, QPoint c, const QColor& body) {
    p.setPen(QPen(kPartEdge, 1));
    p.setBrush(body);
    p.drawEllipse(c, 9, 9);
    line(p, kLead, c + QPoint(-4, -5), c + QPoint(-4, 5), 2);
}

void connector(QPainter& p) {
    p.setPen(QPen(kPartEdge, 1));
    p.setBrush(kPlug);
    p.drawRoundedRect(QRect(30, 64, 36, 312), 6, 6);
    // paint_marked() keeps its labels off this box and off the ground pin's number below by
    // rectangles of its own; move these texts and those must follow.
    text(p, QRect(24, 46, 48, 16), Qt::AlignCenter, QStringLiteral("LPT"), 12, true);
    for (int pin = 1; pin <= 25; ++pin)
        pad(p, lpt_pin(pin));
    for (int pin = kFirstPin; pin <= kLastPin; ++pin) {
        const QPoint at = lpt_pin(pin);
        text(p, QRect(2, at.y() - 8, 28, 16), Qt::AlignRight | Qt::AlignVCenter,
             QString::number(pin), 11, true);
    }
    const QPoint g = lpt_pin(kGroundPin);
    text(p, QRect(68, g.y() - 8, 20, 16), Qt::AlignLeft | Qt::AlignVCenter,
         QString::number(kGroundPin), 11, true);
}

// Bits set in lit_mask are drawn red: 0x11 lights bits 0 and 4. With lit_only the other lines are
// left out, so what is already painted there stays.
void data_lines(QPainter& p, int lit_mask, bool lit_only) {
    for (int bit = 0; bit < 8; ++bit) {
        if (lit_only && !(lit_mask >> bit & 1))
            continue;
        const QColor c = lit_mask >> bit & 1 ? kRed : kTrace;
        const QPoint from = lpt_pin(pin_of_bit(bit));
        const int x = bus_x(bit);
        std::vector<QPoint> ends;
        if (bit < 4) {
            // Bits 0 to 3 run to all three latches. Bits 4 to 6 each go to one latch, bit 6 to
            // Axis(2), which is Z, and bit 7 goes to the spindle's resistor.
            for (Axis axis : kAllAxes)
                ends.push_back(latch_pin(axis, kLatchInputs[bit]));
        } else if (bit < 7) {
            ends.push_back(latch_pin(Axis(bit - 4), kLatchEnables[0]));
        } else {
            ends.push_back(spindle_resistor_in());
        }
        // Starting from the connector pin's own height makes the vertical run reach the pin even
        // when it lies above or below all the ends.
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

void latch(QPainter& p, Axis axis) {
    const QPoint top = latch_pin(axis, 1);
    const QRect body(150, top.y() - 10, 54, 90);
    // The title's box is repeated in paint_marked(), which keeps labels off it.
    text(p, QRect(130, top.y() - 29, 140, 16), Qt::AlignLeft | Qt::AlignVCenter, latch_name(axis),
         12, true);
    p.setPen(QPen(kChip, 1));
    p.setBrush(kChip);
    p.drawRect(body);
    p.setBrush(kBoard);
    // Qt counts angles in sixteenths of a degree, anticlockwise from the right, so this is the
    // lower half of a circle: a notch in board colour cut into the chip's top edge.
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
    // Pins 14, 13, 9 and 8 serve coil bits 0 to 3. Pin 9 turns at x 240 and its neighbours at 234,
    // which keeps its vertical run in a column of its own.
    trace(p, {latch_pin(axis, 13), QPoint(234, latch_pin(axis, 13).y()),
              QPoint(234, driver_base(axis, 1).y()), driver_base(axis, 1)});
    trace(p, {latch_pin(axis, 9), QPoint(240, latch_pin(axis, 9).y()),
              QPoint(240, driver_base(axis, 2).y()), driver_base(axis, 2)});
    trace(p, {latch_pin(axis, 8), QPoint(234, latch_pin(axis, 8).y()),
              QPoint(234, driver_base(axis, 3).y()), driver_base(axis, 3)});
}

void drivers(QPainter& p, Axis axis, bool black) {
    for (int t = 0; t < 4; ++t) {
        transistor(p, driver_centre(axis, t), driver_base(axis, t), driver_collector(axis, t),
                   driver_emitter(axis, t));
        line(p, black ? kBlack : kLead, driver_collector(axis, t), black_lead(axis, t),
             black ? 3 : 2);
        // Drawn after the lead so that the pad covers the lead's end.
        pad(p, black_lead(axis, t));
    }
    // Motor connector: four coil leads and the +12 V common.
    const QPoint first = black_lead(axis, 0);
    const QPoint last = black_lead(axis, 3);
    p.setPen(QPen(kPartEdge, 1));
    // pad() has left its own brush set; without this the outline would be filled and hide the
    // leads and pads inside it.
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(first.x() - 8, first.y() - 10, 36, last.y() - first.y() + 20));
    for (int t = 0; t < 4; ++t)
        pad(p, black_lead(axis, t));
    pad(p, motor_common(axis));
    text(p, QRect(438, first.y() + 8, 60, 14), Qt::AlignLeft | Qt::AlignVCenter,
         QStringLiteral("+12 В"), 10);
    text(p, QRect(438, last.y() - 14, 62, 16), Qt::AlignLeft | Qt::AlignVCenter, motor_name(axis),
         11, true);
    // The same numbering as transistor_number(): t = 2 on Y gives 1 * 4 + 2 + 1 = 7, VT7.
    for (int t = 0; t < 4; ++t)
        text(p, QRect(304, driver_centre(axis, t).y(), 30, 12), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("VT%1").arg(axis_index(axis) * 4 + t + 1), 9, false, kPartEdge);
}

void spindle(QPainter& p) {
    const QPoint in = spindle_resistor_in(), out = spindle_resistor_out();
    p.setPen(QPen(kPartEdge, 1));
    p.setBrush(kPart);
    // The lead runs the whole way and the resistor's box then covers its middle, leaving 14 px
    // showing at both ends.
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

QString motor_name(Axis axis) {
    static const char* const names[kAxes] = {"мотор X", "мотор Y", "мотор Z"};
    return QString::fromUtf8(names[axis_index(axis)]);
}

void idle_board(QPainter& p) {
    connector(p);
    // Before the latches and the spindle, whose pads then cover the ends of the traces. A mask of
    // 0 lights no line.
    data_lines(p, 0);
    for (Axis axis : kAllAxes) {
        latch(p, axis);
        drivers(p, axis, false);
    }
    spindle(p);
}

void heading_band(QPainter& p, int width) {
    // Opaque, so it hides whatever was painted in the top 44 rows; the heading's text has to be
    // drawn after it.
    p.fillRect(QRect(0, 0, width, 44), kWhite);
    line(p, kEdge, QPoint(0, 44), QPoint(width - 1, 44), 1);
}

} // namespace qor::board::paint
