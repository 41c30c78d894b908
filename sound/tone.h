#pragma once

// The verdicts' tones, made here: a sine with soft edges, so that it starts and ends without
// a click. Plain C++.

#include <cstdint>
#include <vector>

namespace qor::sound {

inline constexpr int kRate = 48000; // frames a second, mono

enum class Verdict { Expected, NotExpected };

struct ToneShape {
    double hz;
    int ms;
};

// As expected: short and high, heard and forgotten. Not as expected: longer and low, not to
// be missed while the eyes are on the probes.
inline constexpr ToneShape kExpected{1760, 90};
inline constexpr ToneShape kNotExpected{330, 300};

inline constexpr ToneShape shape(Verdict v) {
    return v == Verdict::Expected ? kExpected : kNotExpected;
}

// 16-bit samples at rate, at most 40 % of full scale, 5 ms rising and falling edges.
std::vector<int16_t> tone(ToneShape shape, int rate = kRate);

} // namespace qor::sound
