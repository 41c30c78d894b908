#pragma once

// The board with chosen measuring points marked, for the fault finder's report and window.

#include "board/marks.h"
#include "board/nets.h"

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>

#include <vector>

namespace qor::board {

struct PointMark {
    const Node* node;
    MarkKind kind;
    QString label; // written beside it on white; empty for none
};

// The board and the three motors with the marks, heading as its title, painted into the
// kLiveWidth x kSize area of p's coordinates: on an image, or as vectors on a PDF's page. Labels
// go where they cover no other label, no other mark and not the heading; returns where each
// went, in the order of the marks that have one.
std::vector<QRect> paint_marked(QPainter& p, const std::vector<PointMark>& marks,
                                const QString& heading);
// The same as an image, scale times the drawing's size.
QImage draw_marked(const std::vector<PointMark>& marks, const QString& heading, int scale = 1);

} // namespace qor::board
