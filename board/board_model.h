#pragma once

// Where the parts of the controller board sit on a 500 x 500 drawing, where each of their
// measuring points is, and which points each step of the check asks the user to measure.

#include "board/data_byte.h"
#include "board/geometry.h"
#include "board/latch_pins.h"
#include "board/nets.h"

#include <QColor>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <vector>

namespace qor::board {

constexpr int kSize = geometry::kSize;

inline QPoint at(geometry::Spot s) {
    return {s.x, s.y};
}
// Where a measuring point sits on the drawing (the live view's, with the motors right of the
// board).
inline QPoint at(const Node& point) {
    return at(point.at);
}

// The three colours of measuring marks.
inline const QColor kRed(255, 0, 0);
inline const QColor kBlue(0, 0, 255);
inline const QColor kBlack(0, 0, 0);

// 25-pin LPT connector, pins 1..25.
QPoint lpt_pin(int pin);
constexpr int kGroundPin = geometry::kGroundPin;

// Latch chip of an axis ("ТМ5"), DIP-14 pins 1..14.
QPoint latch_pin(Axis axis, int pin);
QString latch_name(Axis axis);

// Driver transistor t (0..3) of an axis, and the lead it switches to the motor ("black").
QPoint driver_centre(Axis axis, int t);
QPoint driver_base(Axis axis, int t);
QPoint driver_collector(Axis axis, int t);
QPoint driver_emitter(Axis axis, int t);
QPoint black_lead(Axis axis, int t); // the motor connector pin the collector drives
QPoint motor_common(Axis axis);      // +12 V common of the motor connector

// Spindle stage: base resistor, the КТ972 transistor and the spindle connector.
QPoint spindle_resistor_in();
QPoint spindle_resistor_out();
QPoint spindle_centre();
QPoint spindle_base();
QPoint spindle_collector();
QPoint spindle_emitter();
QPoint spindle_output();

// Supply terminals.
QPoint supply_12v();
QPoint supply_ground();

// Step 15: the motors, drawn apart from the board.
QPoint motor_centre(Axis axis);
QPoint motor_plug(Axis axis);

// A point to measure, with the colour it is marked in.
struct Mark {
    QPoint at;
    QColor colour;
};

std::vector<Mark> step_marks(int step);
// Two short lines: what to measure and what to expect.
QStringList step_caption(int step);

} // namespace qor::board
