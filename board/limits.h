#pragma once

// What a user or a file may give the program, one named range each: the command line, the
// session files and the window's boxes all read them here. Plain C++.

namespace qor::board {

// No reading on this board is larger, either way.
constexpr double kVoltsLimit = 100.0;

// The drivers' nominal supply: above kSupplyAbove, up to kSupplyMost. Files have always been
// read with this range; the window's box starts at its first tenth of a volt above it.
constexpr double kSupplyAbove = 0.0;
constexpr double kSupplyMost = kVoltsLimit;
constexpr double kSupplyLeast = 0.1;
constexpr bool supply_allowed(double volts) {
    return volts > kSupplyAbove && volts <= kSupplyMost;
}

// The jog timer's interval in whole milliseconds, on the command line and in a session file
// (files have always been read up to kJogTickMost).
constexpr int kJogTickLeast = 1;
constexpr int kJogTickMost = 1000;
constexpr bool jog_tick_allowed(int ms) {
    return ms >= kJogTickLeast && ms <= kJogTickMost;
}

} // namespace qor::board
