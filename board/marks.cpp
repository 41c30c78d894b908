#include "board/marks.h"

namespace qor::board {

const MarkStyle& mark_style(MarkKind kind) {
    // Colours a colour-blind eye still tells apart (blue, bluish green, orange, reddish
    // purple, grey); the shapes carry the meaning where the colours do not.
    static const MarkStyle styles[] = {
        {0x0072b2, MarkShape::Target, "◎", "где измерить"},
        {0x009e73, MarkShape::Disc, "✓", "как ожидалось"},
        {0xe69f00, MarkShape::Triangle, "!", "не определено"},
        {0xb5177e, MarkShape::Square, "✗", "не так"},
        {0x8c8c8c, MarkShape::Ring, "–", "не измерено"},
    };
    switch (kind) {
    case MarkKind::MeasureHere:
        return styles[0];
    case MarkKind::AsExpected:
        return styles[1];
    case MarkKind::Undefined:
        return styles[2];
    case MarkKind::NotAsExpected:
        return styles[3];
    case MarkKind::NotMeasured:
        break;
    }
    return styles[4];
}

namespace {
int rank(MarkKind k) {
    switch (k) {
    case MarkKind::NotAsExpected:
        return 4;
    case MarkKind::Undefined:
        return 3;
    case MarkKind::AsExpected:
        return 2;
    case MarkKind::MeasureHere:
        return 1;
    case MarkKind::NotMeasured:
        break;
    }
    return 0;
}
} // namespace

MarkKind worse(MarkKind a, MarkKind b) {
    return rank(b) > rank(a) ? b : a;
}

} // namespace qor::board
