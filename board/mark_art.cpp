/*
 * Paints one mark in the colour and shape that mark_style gives for its kind, so the callers
 * choose only a place, a kind and a size. Offsets are fractions of r, so line widths and symbols
 * scale together. White goes down first and colour over it, so the order of the strokes matters.
 */
#include "board/mark_art.h"

#include <QPainterPath>
#include <QPolygonF>

namespace qor::board {

QColor mark_colour(MarkKind kind) {
    return QColor::fromRgb(mark_style(kind).rgb);
}

void paint_mark(QPainter& p, QPointF at, MarkKind kind, double r) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor c = mark_colour(kind);
    const QPen edge(Qt::white, r * 0.45);
    const QPen symbol(Qt::white, r * 0.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // In units of r from the centre, y downwards: at r = 7, pt(0, -1.2) is 8.4 above it.
    const auto pt = [&](double x, double y) { return at + QPointF(x * r, y * r); };
    switch (mark_style(kind).shape) {
    case MarkShape::Target:
        // Crosshairs through a ring: where the probe goes.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, r * 0.55));
        p.drawEllipse(at, r, r);
        p.setPen(QPen(c, r * 0.28));
        p.drawEllipse(at, r, r);
        // The arms stop 0.45 r short of the centre, leaving the measured point visible.
        p.drawLine(pt(-1.45, 0), pt(-0.45, 0));
        p.drawLine(pt(0.45, 0), pt(1.45, 0));
        p.drawLine(pt(0, -1.45), pt(0, -0.45));
        p.drawLine(pt(0, 0.45), pt(0, 1.45));
        break;
    case MarkShape::Disc:
        p.setPen(edge);
        p.setBrush(c);
        p.drawEllipse(at, r, r);
        p.setPen(Qt::NoPen);
        // Refilling without a pen covers the white edge's inner part; at r = 7 white remains from
        // 6.3 to about 8.6.
        p.drawEllipse(at, r * 0.9, r * 0.9);
        p.setPen(symbol);
        p.drawPolyline(QPolygonF{pt(-0.5, 0.0), pt(-0.15, 0.4), pt(0.5, -0.4)});
        break;
    case MarkShape::Triangle: {
        const QPolygonF tri{pt(0, -1.2), pt(1.15, 0.85), pt(-1.15, 0.85)};
        p.setPen(edge);
        p.setBrush(c);
        p.drawPolygon(tri);
        p.setPen(QPen(c, 1));
        p.drawPolygon(tri);
        p.setPen(symbol);
        p.drawLine(pt(0, -0.5), pt(0, 0.15));
        // The round cap makes this point a dot 0.3 r wide.
        p.drawPoint(pt(0, 0.5));
        break;
    }
    case MarkShape::Square: {
        const QRectF sq(pt(-0.95, -0.95), pt(0.95, 0.95));
        p.setPen(edge);
        p.setBrush(c);
        p.drawRect(sq);
        p.setPen(Qt::NoPen);
        p.drawRect(sq);
        p.setPen(symbol);
        p.drawLine(pt(-0.45, -0.45), pt(0.45, 0.45));
        p.drawLine(pt(-0.45, 0.45), pt(0.45, -0.45));
        break;
    }
    case MarkShape::Ring:
        p.setBrush(Qt::white);
        p.setPen(QPen(c, r * 0.28));
        p.drawEllipse(at, r * 0.85, r * 0.85);
        p.drawLine(pt(-0.4, 0), pt(0.4, 0));
        break;
    }
    p.restore();
}

} // namespace qor::board
