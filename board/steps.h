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
// The motors are checked at the last step, with the jog buttons.
constexpr int kJogStep = kLastStep;

constexpr bool is_step(int step) {
    return step >= kFirstStep && step <= kLastStep;
}

namespace board {

// The bytes written to the port when a step is entered, in order; none outside the steps.
inline std::vector<std::uint8_t> step_writes(int step) {
    if (step == 0 || step == 9)
        return {0};
    if (step >= 1 && step <= 8)
        return {static_cast<std::uint8_t>(1 << (step - 1))}; // a single 1 on data line step-1
    if (step >= 10 && step <= 13)
        // Open all three latches on the nibble, then close them so they hold it.
        return {static_cast<std::uint8_t>(kAllEnables | (1 << (step - 10))), 0};
    if (step == 14)
        return {kAllEnables, 0};
    return {};
}

} // namespace board
} // namespace qor
