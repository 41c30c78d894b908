#pragma once

// The ТМ5 latch's pins (DIP-14): where the coil bits go in and come out, and its two enables.

namespace qor::board {

// Data inputs and outputs of coil bits 0..3.
constexpr int kLatchInputs[4] = {1, 2, 5, 6};
constexpr int kLatchOutputs[4] = {14, 13, 9, 8};
constexpr int kLatchEnables[2] = {3, 12};
// Pin 12 lets bits 0 and 1 in, pin 3 bits 2 and 3.
constexpr int enable_pin(int coil_bit) {
    return coil_bit < 2 ? 12 : 3;
}

} // namespace qor::board
