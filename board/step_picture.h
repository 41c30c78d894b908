#pragma once

#include <QImage>
#include <QStringList>

namespace qor::board {

// The picture of one step: the board in calm colours, the step's measuring points marked,
// and a two-line caption. 500 x 500, 8-bit indexed, the same bytes on every run.
QImage draw_step(int step);

// The caption lines of a step that do not fit inside the picture; empty when all fit.
QStringList caption_overflow(int step);

} // namespace qor::board
