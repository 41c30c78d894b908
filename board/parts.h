#pragma once

// The board's parts as both the step pictures and the live view draw them: the colours, the
// fixed font, and one function per part. Internal to the board library.

#include "board/board_model.h"
#include "board/data_byte.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QString>

#include <initializer_list>

namespace qor::board::paint {

inline const QColor kBoard(0xdc, 0xe9, 0xd5);
inline const QColor kEdge(0x9c, 0xb8, 0x94);
inline const QColor kTrace(0xa0, 0x88, 0x50);
inline const QColor kPad(0xc8, 0xa0, 0x40);
inline const QColor kPadEdge(0x80, 0x60, 0x20);
inline const QColor kChip(0x3c, 0x42, 0x48);
inline const QColor kWhite(0xff, 0xff, 0xff);
inline const QColor kText(0x20, 0x20, 0x20);
inline const QColor kPart(0xc0, 0xc8, 0xd0);
inline const QColor kPartEdge(0x60, 0x68, 0x70);
inline const QColor kLead(0x50, 0x50, 0x50);
inline const QColor kPlug(0xe8, 0xe0, 0xc8);
inline const QColor kMotor(0x80, 0x90, 0xa0);
// Live view only: an open transistor, and the expected readings.
inline const QColor kOpen(0x30, 0xb0, 0x30);
inline const QColor kReading(0x10, 0x30, 0x90);

// A fixed font file, so that the pictures come out the same wherever they are drawn.
QFont font(int pixels, bool bold = false);
// While one lives, text drawn on this thread is no smaller than `pixels`: the live view keeps
// to the main window's type size, the step pictures keep their own.
class TextFloor {
public:
    explicit TextFloor(int pixels);
    ~TextFloor();
    TextFloor(const TextFloor&) = delete;
    TextFloor& operator=(const TextFloor&) = delete;

private:
    int before_;
};
// Hard edges and unsmoothed type, so that a drawing is the same bytes on every machine.
void crisp(QPainter& p);
// The board's ground under the 44 px heading, with its edge.
QImage blank_board(int width);
// The same painted on any device (a PDF's page, in the drawing's own coordinates).
void board_ground(QPainter& p, int width);

void pad(QPainter& p, QPoint at);
void line(QPainter& p, const QColor& c, QPoint a, QPoint b, int width = 2);
// An orthogonal trace through the given corners.
void trace(QPainter& p, std::initializer_list<QPoint> points, const QColor& c = kTrace);
void dot(QPainter& p, QPoint at, const QColor& c = kTrace);
void text(QPainter& p, const QRect& r, int flags, const QString& s, int px = 11, bool bold = false,
          const QColor& c = kText);
// A transistor's round body with its base bar, in the colour of its state.
void transistor_body(QPainter& p, QPoint c, const QColor& body);
// "мотор X", "мотор Y", "мотор Z".
QString motor_name(Axis axis);

// The parts of the board.
void connector(QPainter& p);
// Data lines from the connector to the latches and the spindle stage; the lines in the mask
// are drawn red.
void data_lines(QPainter& p, int lit_mask, bool lit_only = false);
void latch(QPainter& p, Axis axis);
void drivers(QPainter& p, Axis axis, bool black);
void spindle(QPainter& p);
// The whole board as no byte changes it: every part, nothing lit.
void idle_board(QPainter& p);
// The white band across the top of a picture this wide, for its heading.
void heading_band(QPainter& p, int width);

} // namespace qor::board::paint
