#include "board/marked_board.h"

#include "board/board_model.h"
#include "board/live_view.h"
#include "board/mark_art.h"
#include "board/parts.h"

#include <QFontMetrics>

namespace qor::board {
using namespace paint;

namespace {

constexpr int kLabelHeight = 15;
constexpr int kMarkRoom = 9; // a mark's half size and its white edge

QRect mark_box(QPoint spot) {
    return {spot.x() - kMarkRoom, spot.y() - kMarkRoom, 2 * kMarkRoom + 1, 2 * kMarkRoom + 1};
}

// Where a label of width w may go beside its point: first on the side where the board has no
// chip or connector text, then the other side, then rows above and below on both, further out
// each time (a leader line then ties it to its point).
std::vector<QRect> candidates(QPoint spot, int w, bool left_first) {
    std::vector<QRect> out;
    const int y0 = spot.y() - kLabelHeight / 2;
    for (int ring = 0; ring < 8; ++ring)
        for (int side = 0; side < 2; ++side) {
            const bool left = (side == 0) == left_first;
            const int x = left ? spot.x() - 11 - w - ring * 10 : spot.x() + 11 + ring * 10;
            if (ring == 0) {
                out.emplace_back(x, y0, w, kLabelHeight);
                continue;
            }
            for (int dy : {-1, 1})
                for (int rows = 1; rows <= ring; ++rows)
                    out.emplace_back(x, y0 + dy * rows * (kLabelHeight + 1), w, kLabelHeight);
        }
    return out;
}

} // namespace

std::vector<QRect> paint_marked(QPainter& p, const std::vector<PointMark>& marks,
                                const QString& heading) {
    p.save();
    crisp(p);
    board_ground(p, kLiveWidth);
    idle_board(p);
    for (Axis axis : kAllAxes) {
        const QPoint c = live_motor_centre(axis);
        p.setPen(QPen(kPartEdge, 1));
        p.setBrush(kMotor);
        p.drawEllipse(c, 40, 40);
        text(p, QRect(c.x() - 80, c.y() - 62, 160, 16), Qt::AlignCenter, motor_name(axis), 12,
             true);
        text(p, QRect(c.x() - 80, c.y() + 42, 160, 16), Qt::AlignCenter,
             QStringLiteral("<<        >>"), 11, true);
    }
    heading_band(p, kLiveWidth);
    text(p, QRect(8, 3, kLiveWidth - 16, 38), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
         heading, 13, true);
    for (const PointMark& m : marks)
        paint_mark(p, at(*m.node), m.kind);

    // Labels last, on white, so that no mark covers one; each where nothing placed before it
    // is, nor another point's mark.
    const QRect drawing(2, 46, kLiveWidth - 4, kSize - 48);
    // The board's own words a label must leave readable: the connector's name and its ground
    // pin's number, each latch's name.
    std::vector<QRect> placed;
    std::vector<QRect> words{QRect(24, 46, 48, 16), QRect(66, lpt_pin(kGroundPin).y() - 8, 22, 16)};
    for (Axis axis : kAllAxes)
        words.emplace_back(130, latch_pin(axis, 1).y() - 29, 140, 16);
    const QFont f = font(11, true);
    const QFontMetrics fm(f);
    for (const PointMark& m : marks) {
        if (m.label.isEmpty())
            continue;
        const QPoint spot = at(*m.node);
        const int w = fm.horizontalAdvance(m.label) + 6;
        // Left of points with a chip or a connector to their right.
        const bool left = m.node->stage == Stage::LatchInput ||
                          m.node->stage == Stage::LatchEnable || m.node->stage == Stage::Driver ||
                          m.node->stage == Stage::SpindleSwitch;
        const auto free = [&](const QRect& r) {
            if (!drawing.contains(r))
                return false;
            for (const QRect& other : placed)
                if (r.adjusted(-1, -1, 1, 1).intersects(other))
                    return false;
            for (const QRect& w : words)
                if (r.intersects(w))
                    return false;
            // A verdict's mark stays in view; a point nobody read may lie under a label.
            for (const PointMark& o : marks)
                if (o.kind != MarkKind::NotMeasured && r.intersects(mark_box(at(*o.node))))
                    return false;
            return true;
        };
        std::vector<QRect> tries = candidates(spot, w, left);
        QRect r = tries.front();
        bool found = false;
        for (const QRect& t : tries)
            if (free(t)) {
                r = t;
                found = true;
                break;
            }
        if (!found) {
            // A crowded board: the free place nearest the point, anywhere on the drawing.
            int best = -1;
            for (int y = drawing.top(); y + kLabelHeight <= drawing.bottom(); y += 4)
                for (int x = drawing.left(); x + w <= drawing.right(); x += 6) {
                    const QRect t(x, y, w, kLabelHeight);
                    const QPoint d = t.center() - spot;
                    const int distance = d.x() * d.x() + d.y() * d.y();
                    if ((best < 0 || distance < best) && free(t)) {
                        best = distance;
                        r = t;
                    }
                }
        }
        const QColor c = mark_colour(m.kind);
        if (!r.adjusted(-12, -2, 12, 2).contains(spot)) {
            // Away from its point: a thin line from the mark to the label.
            const QPoint end(spot.x() < r.left() ? r.left() : r.right(), r.center().y());
            p.setPen(QPen(c, 1));
            p.drawLine(spot, end);
        }
        p.fillRect(r, kWhite);
        p.setPen(QPen(c, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        text(p, r, Qt::AlignCenter, m.label, 11, true, c);
        placed.push_back(r);
    }
    p.restore();
    return placed;
}

QImage draw_marked(const std::vector<PointMark>& marks, const QString& heading, int scale) {
    QImage art(kLiveWidth * scale, kSize * scale, QImage::Format_RGB32);
    art.fill(kWhite);
    QPainter p(&art);
    p.scale(scale, scale);
    paint_marked(p, marks, heading);
    return art;
}

} // namespace qor::board
