#include "board/live_view.h"

#include "board/bands.h"
#include "board/board_model.h"
#include "board/mark_art.h"
#include "board/marked_board.h"
#include "board/parts.h"
#include "board/plural.h"

#include <QFontMetrics>
#include <QHash>
#include <QPair>

#include <QPainter>
#include <array>
#include <map>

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
    for (const Overlay::Ring& r : rings)
        paint_mark(p, r.at, r.kind);
}

// The live view's type is no smaller than the main window's.
constexpr int kMinText = 11;

// Where a reading stands beside its point.
enum class Side { Left, Right, Below, AboveRight, BelowRight };

// A reading's text as drawn: on a white ground, as high as the latch pins are apart. The few
// distinct texts are drawn once per thread and copied after that: type is what a frame costs
// most.
QSize sprite_size(const QString& s) {
    return {QFontMetrics(font(kMinText)).horizontalAdvance(s) + 4, 12};
}

// The same at a scale of the drawing, its type scaled with it.
const QImage& reading_sprite(const QString& s, double scale = 1.0) {
    thread_local QHash<QPair<QString, int>, QImage> sprites;
    const QPair<QString, int> key(s, int(std::lround(scale * 1000)));
    auto it = sprites.find(key);
    if (it == sprites.end()) {
        const QSize size = sprite_size(s);
        QImage sprite(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale)),
                      QImage::Format_RGB32);
        sprite.fill(kWhite);
        QPainter sp(&sprite);
        sp.scale(scale, scale);
        sp.setFont(font(kMinText));
        sp.setPen(kReading);
        sp.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, s);
        it = sprites.insert(key, sprite);
    }
    return *it;
}

// The corner of a reading w wide beside its point, on its side.
QPoint corner_of(QPoint at, int w, Side side) {
    switch (side) {
    case Side::Left:
        return {at.x() - 8 - w, at.y() - 13};
    case Side::Right:
    case Side::AboveRight:
        return {at.x() + 6, at.y() - 13};
    case Side::Below:
        return {at.x() - 8 - w, at.y() + 3};
    case Side::BelowRight:
        return {at.x() + 6, at.y() + 3};
    }
    return at;
}

// Each reading on the side where nothing else is written: latch inputs and driver leads left
// of their pins (the chip's and the connector's labels are right of them), the connector's
// right of it, above the lines of pins 2..5 and below those of 6..9 (pin 18's label is between
// 5 and 6), the spindle's below (its label is above), the base resistor's left (its label is
// above).
QPoint reading_anchor(const Node& n) {
    if (n.stage == Stage::Connector)
        return QPoint(58, at(n).y());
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
            if (band_now(idle, n) && !(n.stage == Stage::LatchEnable && n.pin == enable_pin(0)))
                out.push_back(&n);
        return out;
    }();
    return points;
}

// The transistors' emitter-collector points, VT1..VT12, then the КТ972's.
const std::array<const Node*, 13>& transistor_points() {
    static const std::array<const Node*, 13> points = [] {
        std::array<const Node*, 13> out{};
        for (int n = 1; n <= 12; ++n)
            out[std::size_t(n - 1)] = node(driver_id(n));
        out[12] = node(kSpindleSwitchId);
        return out;
    }();
    return points;
}

// The board's own words a reading must leave readable: the connector's name and its ground
// pin's number, each latch's name and its pin numbers.
const std::vector<QRect>& board_words() {
    static const std::vector<QRect> words = [] {
        std::vector<QRect> w{QRect(24, 46, 48, 16), QRect(68, lpt_pin(kGroundPin).y() - 8, 20, 16)};
        for (Axis axis : kAllAxes) {
            w.emplace_back(130, latch_pin(axis, 1).y() - 29, 140, 16);
            // The chip with its pin numbers.
            w.emplace_back(150, latch_pin(axis, 1).y() - 10, 54, 90);
        }
        return w;
    }();
    return words;
}

} // namespace

std::vector<PlacedReading> place_readings(const BoardLogic& b, double supply) {
    std::vector<PlacedReading> out;
    out.reserve(read_points().size());
    const QRect drawing(2, 46, kLiveWidth - 4, kSize - 48);
    const auto free = [&](const QRect& r) {
        if (!drawing.contains(r))
            return false;
        for (const QRect& w : board_words())
            if (r.intersects(w))
                return false;
        for (const PlacedReading& o : out)
            if (r.intersects(o.rect))
                return false;
        return true;
    };
    for (const Node* n : read_points()) {
        // Volts without their unit, which the heading names: narrow enough for the connector's
        // and the latches' readings to stand side by side.
        QString s = QString::fromStdString(reading_now(b, *n, supply));
        if (s.endsWith(QStringLiteral(" В")))
            s.chop(2);
        const QSize size = sprite_size(s);
        const QPoint c = corner_of(reading_anchor(*n), size.width(), reading_side(*n));
        // Where the side has no room, a row up or down, then the other side, then further out.
        QRect r(c, size);
        bool found = false;
        for (int dx : {0, -size.width() - 16, size.width() + 16}) {
            for (int dy : {0, -12, 12, -24, 24, -36, 36}) {
                const QRect t(c + QPoint(dx, dy), size);
                if (free(t)) {
                    r = t;
                    found = true;
                    break;
                }
            }
            if (found)
                break;
        }
        // A crowded corner: the nearest free place around it.
        int best = -1;
        for (int dy = -72; !found && dy <= 72; dy += 6)
            for (int dx = -96; dx <= 96; dx += 4) {
                const int distance = dx * dx + 4 * dy * dy;
                const QRect t(c + QPoint(dx, dy), size);
                if ((best < 0 || distance < best) && free(t)) {
                    best = distance;
                    r = t;
                }
            }
        out.push_back({n, s, r});
    }
    return out;
}

namespace {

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
         QStringLiteral("%1%2 %3")
             .arg(m.position > 0 ? "+" : "")
             .arg(m.position)
             .arg(QString::fromUtf8(plural_form(m.position, "шаг", "шага", "шагов"))),
         11);
}

// Everything of the live view that no byte changes, drawn once.
const QImage& live_background(double scale) {
    thread_local std::map<int, QImage> backgrounds;
    const int key = int(std::lround(scale * 1000));
    auto it = backgrounds.find(key);
    if (it != backgrounds.end())
        return it->second;
    const QImage background = [scale] {
        const TextFloor floor(kMinText);
        QImage art(live_size(scale), QImage::Format_RGB32);
        QPainter p(&art);
        p.scale(scale, scale);
        crisp(p);
        board_ground(p, kLiveWidth);
        idle_board(p);
        for (Axis axis : kAllAxes) {
            const QPoint c = live_motor_centre(axis);
            text(p, QRect(c.x() - 80, c.y() - 62, 160, 16), Qt::AlignCenter, motor_name(axis), 12,
                 true);
        }
        heading_band(p, kLiveWidth);
        return art;
    }();
    return backgrounds.emplace(key, background).first->second;
}

} // namespace

QSize live_size(double scale) {
    return {int(std::lround(kLiveWidth * scale)), int(std::lround(kSize * scale))};
}

QImage draw_live(const BoardLogic& b, double supply, const QString& note, const Overlay& overlay,
                 double scale) {
    QImage art;
    draw_live_into(art, b, supply, note, overlay, scale);
    return art;
}

void draw_live_into(QImage& art, const BoardLogic& b, double supply, const QString& note,
                    const Overlay& overlay, double scale) {
    const TextFloor floor(kMinText);
    const QImage& background = live_background(scale);
    // An image of the right size that nothing else shares is painted over in place.
    if (art.size() != background.size() || art.format() != background.format() ||
        !art.isDetached()) {
        art = background.copy();
    } else {
        std::memcpy(art.bits(), background.constBits(), std::size_t(background.sizeInBytes()));
    }
    QPainter p(&art);
    p.scale(scale, scale);
    crisp(p);
    if (b.lines())
        data_lines(p, b.lines(), true);
    // Over the lit data lines, under the marks and readings.
    if (!overlay.path.empty())
        light(p, overlay.path);
    for (Axis axis : kAllAxes) {
        const int held = b.latch(axis);
        for (int bit = 0; bit < 4; ++bit) {
            if (held >> bit & 1) {
                p.setPen(Qt::NoPen);
                p.setBrush(kRed);
                p.drawEllipse(latch_pin(axis, kLatchOutputs[bit]), 4, 4);
            }
            // Green where the meter reads it open, whatever the latch holds: one that never
            // opens stays grey under a 1, a shorted one is green under a 0.
            if (reads_open(b, *transistor_points()[std::size_t(transistor_number(axis, bit) - 1)]))
                transistor_body(p, driver_centre(axis, bit), kOpen);
        }
    }
    if (reads_open(b, *transistor_points().back()))
        transistor_body(p, spindle_centre(), kOpen);
    text(p, QRect(330, spindle_output().y() + 4, 90, 14), Qt::AlignLeft | Qt::AlignVCenter,
         b.spindle() ? QStringLiteral("вкл") : QStringLiteral("выкл"), 11, true,
         b.spindle() ? kOpen : kPartEdge);
    p.save();
    p.resetTransform();
    for (const PlacedReading& r : place_readings(b, supply))
        p.drawImage(
            QPoint(int(std::lround(r.rect.x() * scale)), int(std::lround(r.rect.y() * scale))),
            reading_sprite(r.text, scale));
    p.restore();
    for (Axis axis : kAllAxes)
        live_motor(p, axis, b.motor(axis));
    rings(p, overlay.rings);
    text(p, QRect(8, 3, kLiveWidth - 16, 18), Qt::AlignLeft | Qt::AlignVCenter,
         QStringLiteral("на линиях данных %1 (0x%2); показания, В — между точкой и землей (18)")
             .arg(b.lines())
             .arg(b.lines(), 2, 16, QLatin1Char('0')),
         13, true);
    text(p, QRect(8, 22, kLiveWidth - 16, 18), Qt::AlignLeft | Qt::AlignVCenter, note, 12);
}

} // namespace qor::board
