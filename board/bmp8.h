#pragma once

#include <QByteArray>
#include <QImage>

namespace qor::board {

// An 8-bit indexed Windows bitmap (BITMAPINFOHEADER, 256-entry palette, bottom-up rows) of
// an indexed picture. Qt's own writer drops to 4 bits for small palettes.
QByteArray bmp8(const QImage& indexed);

} // namespace qor::board
