#pragma once

#include <QByteArray>
#include <QImage>

namespace qor::board {

// The picture of one step: the board in calm colours, the step's measuring points marked,
// and a two-line caption. 500 x 500, 8-bit indexed, the same bytes on every run.
QImage draw_step(int step);

// The caption lines of a step that do not fit inside the picture; empty when all fit.
QStringList caption_overflow(int step);

// An 8-bit indexed Windows bitmap (BITMAPINFOHEADER, 256-entry palette, bottom-up rows) of
// an indexed picture. Qt's own writer drops to 4 bits for small palettes.
QByteArray bmp8(const QImage& indexed);

// All sixteen side by side, four to a row, half size, for the README.
QImage contact_sheet();

} // namespace qor::board
