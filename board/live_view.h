#pragma once

#include "board/board_model.h"
#include "board/logic.h"
#include "board/marked_board.h"
#include "board/marks.h"
#include "board/nets.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <string>
#include <vector>

namespace qor::board {

// The board as it is now, for the live view: the data lines that are 1 in red, the latch
// outputs that hold 1 marked red, open transistors green, the КТ972 and the spindle, the
// expected reading beside every probe point, and right of the board the three motors with
// their rotors turned by their step count (200 steps a revolution). note goes under the
// byte in the heading. kLiveWidth x kSize.
constexpr int kLiveWidth = 680;

// What the fault finder adds to the live view: a mark on each measuring point of the step
// (board/marks.h: where to measure, or the reading's verdict), and one signal's whole path lit.
struct Overlay {
    struct Ring {
        QPoint at;
        MarkKind kind;
    };
    std::vector<Ring> rings;
    std::vector<const Node*> path; // the lit point first, then what lies upstream of it
};

// supply: the drivers' supply the readings' bands are written for (the session's).
// scale: the drawing's size on the screen, its type and lines drawn at that size (not an image
// stretched); live_size(scale) pixels.
QImage draw_live(const BoardLogic& board, double supply, const QString& note,
                 const Overlay& overlay = {}, double scale = 1.0);
// The same into an image kept from an earlier frame: one that nothing else shares is reused,
// so that a frame allocates nothing.
void draw_live_into(QImage& art, const BoardLogic& board, double supply, const QString& note,
                    const Overlay& overlay = {}, double scale = 1.0);
QSize live_size(double scale);
// The expected reading beside every point a byte changes, as the live view places it: beside
// its point where that side has room, else a row up or down, never over another reading nor
// the board's own names.
struct PlacedReading {
    const Node* point;
    QString text;
    QRect rect;
};
std::vector<PlacedReading> place_readings(const BoardLogic& board, double supply);
// Where a motor is drawn in the live view.
QPoint live_motor_centre(Axis axis);

} // namespace qor::board
