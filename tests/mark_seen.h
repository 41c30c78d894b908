#pragma once

// Whether a frame shows a mark of a kind on a point: enough pixels of the mark's own colour
// around it (the shapes are antialiased; their fill or stroke keeps the colour exactly).

#include "board/mark_art.h"

#include <QImage>
#include <QPoint>

namespace fixtures {

inline bool mark_seen(const QImage& frame, QPoint at, qor::board::MarkKind kind) {
    const QRgb want = qor::board::mark_colour(kind).rgb();
    int n = 0;
    for (int y = at.y() - 9; y <= at.y() + 9; ++y)
        for (int x = at.x() - 9; x <= at.x() + 9; ++x)
            if (frame.valid(x, y) && (frame.pixel(x, y) | 0xff000000) == (want | 0xff000000))
                ++n;
    return n >= 4;
}

} // namespace fixtures
