#pragma once

// Where the board's parts and measuring points sit on its 500 x 500 drawing, and the motors
// right of it in the live view. Plain C++: the point table keeps each point's place from
// here, and the drawing code turns these into Qt points.

#include "board/data_byte.h"

namespace qor::board::geometry {

struct Spot {
    int x = 0;
    int y = 0;
    constexpr Spot operator+(Spot o) const { return {x + o.x, y + o.y}; }
    constexpr bool operator==(const Spot&) const = default;
};

constexpr int kSize = 500;
constexpr int kGroundPin = 18;

namespace detail {
constexpr int kRowTop[3] = {60, 170, 280};
constexpr int kChipLeft = 150;
constexpr int kChipRight = 204;
constexpr int pin_row_y(Axis axis, int slot) {
    return kRowTop[axis_index(axis)] + 24 + slot * 12;
}
} // namespace detail

// 25-pin LPT connector, pins 1..25.
constexpr Spot lpt_pin(int pin) {
    if (pin <= 13)
        return {40, 78 + (pin - 1) * 24};
    return {58, 90 + (pin - 14) * 24};
}
// Latch chip of an axis, DIP-14: pins 1..7 down the left side, 8..14 up the right side.
constexpr Spot latch_pin(Axis axis, int pin) {
    if (pin <= 7)
        return {detail::kChipLeft - 6, detail::pin_row_y(axis, pin - 1)};
    return {detail::kChipRight + 6, detail::pin_row_y(axis, 14 - pin)};
}
// Driver transistor t (0..3) of an axis, and the lead it switches to the motor ("black").
constexpr Spot driver_centre(Axis axis, int t) {
    return {272, detail::pin_row_y(axis, 0) + t * 25};
}
constexpr Spot driver_base(Axis axis, int t) {
    return driver_centre(axis, t) + Spot{-14, 0};
}
constexpr Spot driver_collector(Axis axis, int t) {
    return driver_centre(axis, t) + Spot{14, -6};
}
constexpr Spot driver_emitter(Axis axis, int t) {
    return driver_centre(axis, t) + Spot{14, 7};
}
constexpr Spot black_lead(Axis axis, int t) {
    return {420, driver_collector(axis, t).y};
}
constexpr Spot motor_common(Axis axis) {
    return {444, black_lead(axis, 0).y};
}
// Spindle stage: base resistor, the КТ972 transistor and the spindle connector.
constexpr Spot spindle_resistor_in() {
    return {160, 430};
}
constexpr Spot spindle_resistor_out() {
    return {220, 430};
}
constexpr Spot spindle_centre() {
    return {272, 430};
}
constexpr Spot spindle_base() {
    return spindle_centre() + Spot{-14, 0};
}
constexpr Spot spindle_collector() {
    return spindle_centre() + Spot{14, -6};
}
constexpr Spot spindle_emitter() {
    return spindle_centre() + Spot{14, 7};
}
constexpr Spot spindle_output() {
    return {420, spindle_collector().y};
}
// Supply terminals.
constexpr Spot supply_12v() {
    return {466, 412};
}
constexpr Spot supply_ground() {
    return {466, 452};
}
// The motors as the step pictures draw them, apart from the board.
constexpr Spot motor_centre(Axis axis) {
    return {400, 130 + axis_index(axis) * 120};
}
constexpr Spot motor_plug(Axis axis) {
    return {300, 130 + axis_index(axis) * 120};
}
// The motors as the live view draws them, right of the board.
constexpr Spot live_motor_centre(Axis axis) {
    return {kSize + 90, 120 + axis_index(axis) * 135};
}

} // namespace qor::board::geometry
