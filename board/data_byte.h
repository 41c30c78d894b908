#pragma once

// The byte on the parallel port's eight data lines, as the controller board reads it.
// Bit n drives data line Dn on connector pin n + 2.

#include <array>

namespace qor {

enum class Axis { X = 0, Y = 1, Z = 2 };
enum class Direction { Back = -1, Forward = +1 };

constexpr int kAxes = 3;
constexpr std::array<Axis, kAxes> kAllAxes{Axis::X, Axis::Y, Axis::Z};
// 0, 1, 2: where an axis sits in the board's rows and in per-axis tables.
constexpr int axis_index(Axis axis) {
    return static_cast<int>(axis);
}

constexpr int kFirstPin = 2; // data bit 0
constexpr int kLastPin = 9;  // data bit 7

// Bits 0..3: the coil pattern, the data inputs of all three latches.
constexpr int kCoilBits = 0x0F;
// One coil energised at a time: a motor steps forward as the pattern moves along this order
// (wrapping), back as it moves the other way.
constexpr std::array<int, 4> kCoilOrder{1, 2, 4, 8};
// Bits 4, 5, 6: the enables of the X, Y and Z latches; a latch copies the coil bits while
// its enable is 1 and holds them while it is 0.
constexpr int kEnableX = 0x10;
constexpr int kEnableY = 0x20;
constexpr int kEnableZ = 0x40;
constexpr int kAllEnables = kEnableX | kEnableY | kEnableZ;
// Bit 7: the spindle transistor.
constexpr int kSpindle = 0x80;

constexpr int enable_bit(Axis axis) {
    return kEnableX << axis_index(axis);
}
constexpr int pin_of_bit(int bit) {
    return bit + kFirstPin;
}
constexpr int bit_of_pin(int pin) {
    return pin - kFirstPin;
}
// The value of a pin's line in the data byte.
constexpr int pin_weight(int pin) {
    return 1 << bit_of_pin(pin);
}

} // namespace qor
