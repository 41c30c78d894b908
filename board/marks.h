#pragma once

// The marks of the board window and the report: one meaning each, each with a shape of its
// own as well as a colour (a colour-blind technician reads them too), and none of them the
// pure red that marks "measure here" in the step pictures and a line at 1 in the pin panels.
// Plain C++: the window's drawing, the marked board and the report's legend all read it.

#include <array>
#include <cstdint>

namespace qor::board {

enum class MarkKind {
    MeasureHere,   // the step asks for this point and it is not read yet: a target
    AsExpected,    // a disc with a tick
    Undefined,     // between the bands: a triangle with "!"
    NotAsExpected, // a square with a cross
    NotMeasured,   // read nowhere: a hollow ring with a dash
};

enum class MarkShape { Target, Disc, Triangle, Square, Ring };

struct MarkStyle {
    std::uint32_t rgb; // 0xRRGGBB
    MarkShape shape;
    const char* symbol; // the same in text: the check list's verdict and the report's tables
    const char* name;   // the legend's words
};

const MarkStyle& mark_style(MarkKind kind);
constexpr std::array<MarkKind, 5> kAllMarks{MarkKind::MeasureHere, MarkKind::AsExpected,
                                            MarkKind::Undefined, MarkKind::NotAsExpected,
                                            MarkKind::NotMeasured};

// Of two verdicts on one point, the worse: not as expected, then undefined, then as expected,
// then not measured.
MarkKind worse(MarkKind a, MarkKind b);

} // namespace qor::board
