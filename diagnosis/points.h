#pragma once

// What the meter should show at each step's measuring points, and the verdict on a reading.

#include "board/nets.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::diagnosis {

constexpr double kDefaultSupply = 12.0; // the drivers' supply, volts
constexpr double kVoltsLimit = 100.0;   // no reading on this board is larger

// The range a reading should fall in.
enum class Band {
    High,       // a logic 1 on a line: >= 2.4 V (0.8..2.4 undefined)
    Low,        // a logic 0 on a line: <= 0.8 V
    OutputHigh, // a latch output holding 1: 2.4..5.5 V
    OutputLow,  // a latch output holding 0: < 0.5 V
    Open,       // a transistor open: emitter-collector < 1 V
    Closed,     // a transistor closed: emitter-collector >= 0.8 x supply
    Turns,      // the motor turns (a yes/no check)
};

// A measuring point of one step.
struct Point {
    int step;
    const board::Node* node; // id, place on the signal's path
    Band band;
    std::string name; // plain Russian: "LPT, контакт 2 (bit 0)"

    const std::string& id() const { return node->id; }
};

// A reading: volts, or a yes/no ("ok" / "bad") where there is no number.
struct Value {
    enum class Kind { Volts, Ok, Bad };
    Kind kind = Kind::Volts;
    double volts = 0;

    static Value of(double v) { return {Kind::Volts, v}; }
    static Value ok() { return {Kind::Ok, 0}; }
    static Value bad() { return {Kind::Bad, 0}; }
    bool operator==(const Value&) const = default;
};

enum class Verdict {
    NotMeasured,
    Expected,
    Undefined, // between the bands: a bad contact or an overloaded line
    Wrong,
};

// The points step 0..15 asks for, in the order its text names them; empty outside 0..15.
const std::vector<Point>& step_points(int step);
// nullptr when the step has no such point.
const Point* find_point(int step, std::string_view id);

Verdict judge(const Point& point, const Value& value, double supply = kDefaultSupply);
// Why a reading cannot be taken at a point ("M:X+ takes ok or bad"), or nullopt when it can.
std::optional<std::string> refuse(int step, std::string_view id, const Value& value);

// "≥ 2,4 В", "2,4…5,5 В", "≥ 9,6 В (0,8 × 12,0 В)", "вращается".
std::string expected_text(const Point& point, double supply = kDefaultSupply);
// "4,90 В", "как ожидалось", "не так".
std::string value_text(const Value& value);
// A line of help on the band, empty where there is none.
std::string hint(const Point& point);
// "как ожидалось", "не определено", "не так", "не измерено".
std::string verdict_text(Verdict verdict);
// Volts with a decimal comma and the given decimals: "11,6".
std::string volts(double v, int decimals = 1);

} // namespace qor::diagnosis
