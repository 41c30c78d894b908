#include "board/marked_board.h"

#include "board/board_model.h"
#include "board/live_view.h"
#include "board/parts.h"

#include <QFontMetrics>

namespace qor::board {
using namespace paint;

QImage draw_marked(const std::vector<PointMark>& marks, const QString& heading) {
    QImage art = blank_board(kLiveWidth);
    QPainter p(&art);
    crisp(p);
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
    for (const PointMark& m : marks) {
        const QPoint spot = at(*m.node);
        p.setPen(QPen(m.colour, 3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(spot, 8, 8);
        p.setPen(Qt::NoPen);
        p.setBrush(m.colour);
        p.drawEllipse(spot, 3, 3);
    }
    // Labels last, on white, so that no mark covers one.
    for (const PointMark& m : marks) {
        if (!m.labelled)
            continue;
        const QPoint spot = at(*m.node);
        const QString id = QString::fromStdString(m.node->id);
        const QFont f = font(11, true);
        const int w = QFontMetrics(f).horizontalAdvance(id) + 6;
        // Left of points with a chip or a connector to their right.
        const bool left = m.node->stage == Stage::LatchInput ||
                          m.node->stage == Stage::LatchEnable || m.node->stage == Stage::Driver ||
                          m.node->stage == Stage::SpindleSwitch;
        const QRect r(left ? spot.x() - 11 - w : spot.x() + 11, spot.y() - 8, w, 15);
        p.fillRect(r, kWhite);
        p.setPen(QPen(m.colour, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        text(p, r, Qt::AlignCenter, id, 11, true, m.colour);
    }
    return art;
}

} // namespace qor::board
