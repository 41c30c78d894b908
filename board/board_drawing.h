#pragma once

#include "board/logic.h"

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QString>

namespace qor::board {

// The picture of one step: the board in calm colours, the step's measuring points marked,
// and a two-line caption. 500 x 500, 8-bit indexed, the same bytes on every run.
QImage draw_step(int step);

// The caption lines of a step that do not fit inside the picture; empty when all fit.
QStringList caption_overflow(int step);

// An 8-bit indexed Windows bitmap (BITMAPINFOHEADER, 256-entry palette, bottom-up rows) of
// an indexed picture. Qt's own writer drops to 4 bits for small palettes.
QByteArray bmp8(const QImage& indexed);

// The board as it is now, for the live view: the data lines that are 1 in red, the latch
// outputs that hold 1 marked red, open transistors green, the КТ972 and the spindle, the
// expected reading beside every probe point, and right of the board the three motors with
// their rotors turned by their step count (200 steps a revolution). note goes under the
// byte in the heading. kLiveWidth x 500.
constexpr int kLiveWidth = 680;
QImage draw_live(const BoardLogic& board, const QString& note);
// Where a reading's probe goes, and where a motor is drawn in the live view.
QPoint probe_point(const Reading& reading);
QPoint live_motor_centre(int axis);

// All sixteen side by side, four to a row, half size, for the README.
QImage contact_sheet();

} // namespace qor::board
