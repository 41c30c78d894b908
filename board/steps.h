#pragma once

// The sixteen steps of the check and the bytes each one puts on the data lines. Plain C++, so
// that the board's model, the fault finder and the window all count the steps from here.

#include "board/data_byte.h"

#include <cstdint>
#include <vector>

namespace qor {

constexpr int kFirstStep = 0;
constexpr int kLastStep = 15;
constexpr int kSteps = kLastStep - kFirstStep + 1;
// Step 0: the supplies and the ground, every data line at 0.
constexpr int kSupplyStep = kFirstStep;
// Steps 1 to 8 each put a single 1 on one data line: bit 0 at step 1, bit 7 at step 8.
constexpr int kFirstLineStep = 1;
constexpr int kLastLineStep = 8;
// Step 9: every line back at 0, the spindle transistor closed.
constexpr int kSpindleOffStep = 9;
// Steps 10 to 13 latch a single coil bit into all three latches, bit 0 at step 10; step 14
// latches none.
constexpr int kFirstCoilStep = 10;
constexpr int kLastCoilStep = 13;
constexpr int kNoCoilStep = 14;
// The motors are checked at the last step, with the jog buttons.
constexpr int kJogStep = kLastStep;

constexpr bool is_step(int step) {
    return step >= kFirstStep && step <= kLastStep;
}
constexpr bool is_line_step(int step) {
    return step >= kFirstLineStep && step <= kLastLineStep;
}
// The data line a line step puts its 1 on.
constexpr int line_of_step(int step) {
    return step - kFirstLineStep;
}
constexpr bool is_coil_step(int step) {
    return step >= kFirstCoilStep && step <= kLastCoilStep;
}
// The coil bit a coil step latches.
constexpr int coil_of_step(int step) {
    return step - kFirstCoilStep;
}

namespace board {

// The bytes written to the port when a step is entered, in order; none outside the steps.
inline std::vector<std::uint8_t> step_writes(int step) {
    if (step == kSupplyStep || step == kSpindleOffStep)
        return {0};
    if (is_line_step(step))
        return {static_cast<std::uint8_t>(1 << line_of_step(step))};
    if (is_coil_step(step))
        // Open all three latches on the nibble, then close them so they hold it.
        return {static_cast<std::uint8_t>(kAllEnables | (1 << coil_of_step(step))), 0};
    if (step == kNoCoilStep)
        return {kAllEnables, 0};
    return {};
}

} // namespace board
} // namespace qor
