#pragma once

// The board with chosen measuring points marked, for the fault finder's report and window.

#include "board/nets.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>

#include <vector>

namespace qor::board {

struct PointMark {
    const Node* node;
    QColor colour;
    bool labelled = false; // its id written beside it
};

// The board and the three motors (kLiveWidth x kSize) with the marks, heading as its title.
QImage draw_marked(const std::vector<PointMark>& marks, const QString& heading);

} // namespace qor::board
