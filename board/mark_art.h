#pragma once

// The marks of board/marks.h drawn: the live view's overlay, the marked board and the legends.

#include "board/marks.h"

#include <QColor>
#include <QPainter>
#include <QPointF>

namespace qor::board {

QColor mark_colour(MarkKind kind);
// A mark centred on a point, r its half size: on a white edge, so that it stands out on the
// board's green, its copper and its chips alike.
void paint_mark(QPainter& p, QPointF at, MarkKind kind, double r = 7);

} // namespace qor::board
