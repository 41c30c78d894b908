#pragma once

#include "board/board_model.h"
#include "board/logic.h"
#include "board/marked_board.h"
#include "board/nets.h"

#include <QImage>
#include <QPoint>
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

// What the fault finder adds to the live view: a ring around each measuring point of the
// step in its verdict's colour, and one signal's whole path lit.
struct Overlay {
    struct Ring {
        QPoint at;
        QColor colour;
    };
    std::vector<Ring> rings;
    std::vector<const Node*> path; // the lit point first, then what lies upstream of it
};
inline const QColor kAsExpected(0x20, 0xa0, 0x20);
inline const QColor kNotAsExpected(0xe0, 0x10, 0x10);
// Between the bands: orange in the window and the report alike.
inline const QColor kUndefined(0xf0, 0x90, 0x00);
inline const QColor kNotMeasured(0x90, 0x90, 0x90);

QImage draw_live(const BoardLogic& board, const QString& note, const Overlay& overlay = {});
// The same into an image kept from an earlier frame: one that nothing else shares is reused,
// so that a frame allocates nothing.
void draw_live_into(QImage& art, const BoardLogic& board, const QString& note,
                    const Overlay& overlay = {});
// Where a motor is drawn in the live view.
QPoint live_motor_centre(Axis axis);

} // namespace qor::board
