#pragma once

// What the meter should show at each step's measuring points, and the verdict on a reading.

#include "board/bands.h"
#include "board/marks.h"
#include "board/simulator.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::diagnosis {

using board::Band;
using board::kDefaultSupply;
using board::kVoltsLimit;
using board::volts;

// A measuring point of one step.
struct Point {
    int step;
    const board::Node* node; // id, place on the signal's path
    Band band;
    std::string name; // plain Russian: "LPT, контакт 2 (bit 0)"

    const std::string& id() const { return node->id; }
};

// A reading: volts, or a yes/no ("ok" / "bad") where there is no number. The meter's own
// type: what the simulated board reads is a reading as it stands.
using Value = board::Meter;

enum class Verdict {
    NotMeasured,
    Expected,
    Undefined, // between the bands: a bad contact or an overloaded line
    Wrong,
};

// The points a step asks for, in the order its text names them; empty outside the steps.
const std::vector<Point>& step_points(int step);
// The other points a reading may be taken at during a step: those whose good-board reading the
// step's bytes decide, with the band a good board shows there.
const std::vector<Point>& other_points(int step);
// A point of the step's own or one of its others; nullptr when the step has no such point.
const Point* find_point(int step, std::string_view id);

Verdict judge(const Point& point, const Value& value, double supply = kDefaultSupply);
// The one check every reading passes, typed or read from a file: why it cannot be taken at a
// point ("M:X+ takes ok or bad", a point the step does not decide, not a finite number within
// ±100 V), or nullopt when it can.
std::optional<std::string> refuse(int step, std::string_view id, const Value& value);

// "2,4…5,5 В", "≥ 9,6 В (0,8 × 12,0 В)", "вращается": from the point's band.
std::string expected_text(const Point& point, double supply = kDefaultSupply);
// "4,90 В", "как ожидалось", "не так".
std::string value_text(const Value& value);
// A line of help on the band, empty where there is none.
std::string hint(const Point& point);
// "как ожидалось", "не определено", "не так", "не измерено".
std::string verdict_text(Verdict verdict);
// The mark a verdict is drawn with (not measured: the hollow ring).
board::MarkKind mark_of(Verdict verdict);

} // namespace qor::diagnosis
