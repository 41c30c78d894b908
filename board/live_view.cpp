#include "board/live_view.h"

#include "board/board_model.h"
#include "board/marked_board.h"
#include "board/parts.h"
#include "board/points.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>

#include <cmath>
#include <cstring>

namespace qor::board {
using namespace paint;

QPoint live_motor_centre(Axis axis) {
    return at(geometry::live_motor_centre(axis));
}

namespace {

const QColor kLit(0xff, 0xc0, 0x00, 0xc0);

// The copper between a point and the one upstream of it, as the board's drawing routes it.
std::vector<QPoint> copper(const Node& from, const Node& to) {
    const QPoint a = at(from), b = at(to);
    switch (to.stage) {
    case Stage::LatchInput:
    case Stage::LatchEnable:
    case Stage::SpindleBase: {
        if (from.stage != Stage::Connector)
            return {a, b};
        // Along the data line's bus, as the board routes it: out of the connector, down the
        // bus at its own column, into the pin.
        const int x = 92 + from.bit * 7;
        return {a, QPoint(x, a.y()), QPoint(x, b.y()), b};
    }
    case Stage::Driver: {
        // Latch output to the driver's base, through the transistor to its lead.
        const int t = to.bit;
        const int x = t == 0 ? a.x() : (t == 2 ? 240 : 234);
        const QPoint base = driver_base(to.axis, t);
        return {a,    QPoint(x, a.y()),          QPoint(x, base.y()),
                base, driver_centre(to.axis, t), driver_collector(to.axis, t),
                b};
    }
    case Stage::SpindleSwitch:
        return {a, spindle_resistor_out(), spindle_base(), spindle_centre(), spindle_collector(),
                b};
    case Stage::Motor:
        return {a, motor_common(to.axis), b};
    default:
        return {a, b};
    }
}

void light(QPainter& p, const std::vector<const Node*>& path) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(kLit, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    for (const Node* n : path)
        for (const std::string& id : n->upstream)
            if (const Node* up = node(id)) {
                const std::vector<QPoint> route = copper(*up, *n);
                p.drawPolyline(route.data(), int(route.size()));
            }
    p.setPen(Qt::NoPen);
    p.setBrush(kLit);
    for (const Node* n : path)
        p.drawEllipse(at(*n), 8, 8);
    p.setRenderHint(QPainter::Antialiasing, false);
}

void rings(QPainter& p, const std::vector<Overlay::Ring>& rings) {
    for (const Overlay::Ring& r : rings) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kWhite, 5));
        p.drawEllipse(r.at, 7, 7);
        p.setPen(QPen(r.colour, 3));
        p.drawEllipse(r.at, 7, 7);
    }
}

// The live view's type is no smaller than the main window's.
constexpr int kMinText = 11;

// Where a reading stands beside its point.
enum class Side { Left, Right, Below, AboveRight, BelowRight };

// A reading on a white ground beside its point, as high as the latch pins are apart, so that
// the readings of neighbouring pins never cover each other. The few distinct texts are drawn
// once per thread and copied after that: type is what a frame costs most.
void reading(QPainter& p, QPoint at, const QString& s, Side side) {
    thread_local QHash<QString, QImage> sprites;
    auto it = sprites.find(s);
    if (it == sprites.end()) {
        const QFont f = font(kMinText);
        QImage sprite(QFontMetrics(f).horizontalAdvance(s) + 4, 12, QImage::Format_RGB32);
        sprite.fill(kWhite);
        QPainter sp(&sprite);
        sp.setFont(f);
        sp.setPen(kReading);
        sp.drawText(sprite.rect(), Qt::AlignCenter, s);
        it = sprites.insert(s, sprite);
    }
    const int w = it->width();
    QPoint corner;
    switch (side) {
    case Side::Left:
        corner = QPoint(at.x() - 8 - w, at.y() - 13);
        break;
    case Side::Right:
        corner = QPoint(at.x() + 6, at.y() - 13);
        break;
    case Side::Below:
        corner = QPoint(at.x() - 8 - w, at.y() + 3);
        break;
    case Side::AboveRight:
        corner = QPoint(at.x() + 6, at.y() - 13);
        break;
    case Side::BelowRight:
        corner = QPoint(at.x() + 6, at.y() + 3);
        break;
    }
    p.drawImage(corner, *it);
}

// Each reading on the side where nothing else is written: latch inputs and driver leads left
// of their pins (the chip's and the connector's labels are right of them), the connector's
// right of it, above the lines of pins 2..5 and below those of 6..9 (pin 18's label is between
// 5 and 6), the spindle's below (its label is above), the base resistor's left (its label is
// above).
QPoint reading_anchor(const Node& n) {
    if (n.stage == Stage::Connector)
        return QPoint(62, at(n).y());
    return at(n);
}

Side reading_side(const Node& n) {
    switch (n.stage) {
    case Stage::Connector:
        return n.pin <= 5 ? Side::AboveRight : Side::BelowRight;
    case Stage::SpindleSwitch:
        return Side::Below;
    case Stage::LatchOutput:
        return Side::Right;
    default:
        return Side::Left;
    }
}

// The points that carry a reading on the drawing: every point a byte changes, with one of the
// two enable pins of a latch (they share one line, and pin 12 has the drivers beside it).
const std::vector<const Node*>& read_points() {
    static const std::vector<const Node*> points = [] {
        std::vector<const Node*> out;
        const BoardLogic idle;
        for (const Node& n : nodes())
            if (band_now(idle, n) && !(n.stage == Stage::LatchEnable && n.pin == 12))
                out.push_back(&n);
        return out;
    }();
    return points;
}

void live_motor(QPainter& p, Axis axis, const BoardLogic::Motor& m) {
    const QPoint c = live_motor_centre(axis);
    p.setPen(QPen(kPartEdge, 1));
    p.setBrush(kMotor);
    p.drawEllipse(c, 40, 40);
    // 200 steps a revolution; the rotor's mark turns clockwise for forward steps.
    const double turn = 2 * M_PI * m.position / 200.0;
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
        const TextFloor floor(kMinText);
        QImage art = blank_board(kLiveWidth);
        QPainter p(&art);
        crisp(p);
        idle_board(p);
        for (Axis axis : kAllAxes) {
            const QPoint c = live_motor_centre(axis);
            text(p, QRect(c.x() - 80, c.y() - 62, 160, 16), Qt::AlignCenter, motor_name(axis), 12,
                 true);
        }
        heading_band(p, kLiveWidth);
        return art;
    }();
    return background;
}

} // namespace

QImage draw_live(const BoardLogic& b, const QString& note, const Overlay& overlay) {
    QImage art;
    draw_live_into(art, b, note, overlay);
    return art;
}

void draw_live_into(QImage& art, const BoardLogic& b, const QString& note, const Overlay& overlay) {
    const TextFloor floor(kMinText);
    const QImage& background = live_background();
    // An image of the right size that nothing else shares is painted over in place.
    if (art.size() != background.size() || art.format() != background.format() ||
        !art.isDetached()) {
        art = background.copy();
    } else {
        std::memcpy(art.bits(), background.constBits(), std::size_t(background.sizeInBytes()));
    }
    QPainter p(&art);
    crisp(p);
    if (b.lines())
        data_lines(p, b.lines(), true);
    // Over the lit data lines, under the marks and readings.
    if (!overlay.path.empty())
        light(p, overlay.path);
    for (Axis axis : kAllAxes) {
        const int held = b.latch(axis);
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
    for (const Node* n : read_points())
        reading(p, reading_anchor(*n), QString::fromStdString(expected_short(*band_now(b, *n))),
                reading_side(*n));
    for (Axis axis : kAllAxes)
        live_motor(p, axis, b.motor(axis));
    rings(p, overlay.rings);
    text(p, QRect(8, 3, kLiveWidth - 16, 18), Qt::AlignLeft | Qt::AlignVCenter,
         QStringLiteral("на линиях данных %1 (0x%2); показания — между точкой и землей (18)")
             .arg(b.lines())
             .arg(b.lines(), 2, 16, QLatin1Char('0')),
         13, true);
    text(p, QRect(8, 22, kLiveWidth - 16, 18), Qt::AlignLeft | Qt::AlignVCenter, note, 12);
}

} // namespace qor::board
