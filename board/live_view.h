#pragma once

#include "board/board_model.h"
#include "board/logic.h"

#include <QImage>
#include <QPoint>
#include <QString>

namespace qor::board {

// The board as it is now, for the live view: the data lines that are 1 in red, the latch
// outputs that hold 1 marked red, open transistors green, the КТ972 and the spindle, the
// expected reading beside every probe point, and right of the board the three motors with
// their rotors turned by their step count (200 steps a revolution). note goes under the
// byte in the heading. kLiveWidth x kSize.
constexpr int kLiveWidth = 680;
QImage draw_live(const BoardLogic& board, const QString& note);
// Where a reading's probe goes, and where a motor is drawn in the live view.
QPoint probe_point(const Reading& reading);
QPoint live_motor_centre(Axis axis);

} // namespace qor::board
