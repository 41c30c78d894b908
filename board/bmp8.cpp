/*
 * Builds a complete bitmap file in memory: one zero-filled buffer receives the headers, the
 * palette and then the pixel rows at computed offsets.
 */
#include "board/bmp8.h"

#include <cstring>

namespace qor::board {

QByteArray bmp8(const QImage& indexed) {
    const int w = indexed.width(), h = indexed.height();
    // Rows are padded to a multiple of 4 bytes: a width of 497 gives a stride of 500, its last
    // three bytes staying zero.
    const int stride = (w + 3) / 4 * 4;
    const int offset = 14 + 40 + 256 * 4;
    const int size = offset + stride * h;
    QByteArray b(size, '\0');
    auto put16 = [&](int at, quint16 v) {
        b[at] = char(v & 0xFF);
        b[at + 1] = char(v >> 8);
    };
    auto put32 = [&](int at, quint32 v) {
        put16(at, quint16(v & 0xFFFF));
        put16(at + 2, quint16(v >> 16));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, quint32(size));
    put32(10, quint32(offset));
    put32(14, 40);
    put32(18, quint32(w));
    put32(22, quint32(h));
    put16(26, 1);
    put16(28, 8);
    put32(34, quint32(stride * h));
    put32(38, 3780); // 96 dpi
    put32(42, 3780);
    put32(46, 256);
    const QList<QRgb> table = indexed.colorTable();
    for (int i = 0; i < table.size() && i < 256; ++i) {
        b[54 + i * 4] = char(qBlue(table[i]));
        b[54 + i * 4 + 1] = char(qGreen(table[i]));
        b[54 + i * 4 + 2] = char(qRed(table[i]));
    }
    // Picture row 0 goes last, because a positive height in the header means bottom-up rows.
    for (int y = 0; y < h; ++y)
        std::memcpy(b.data() + offset + (h - 1 - y) * stride, indexed.constScanLine(y), size_t(w));
    return b;
}

} // namespace qor::board
