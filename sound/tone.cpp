/*
 * Fills a buffer with a sine at 40 % of full scale, its gain rising from zero over the first
 * frames and falling back to zero over the last.
 */
#include "sound/tone.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qor::sound {

std::vector<int16_t> tone(ToneShape shape, int rate) {
    const int frames = static_cast<int>(static_cast<long long>(rate) * shape.ms / 1000);
    // At 48000 frames a second an edge is 240 frames; a tone under 10 ms gets half its length, so
    // the two edges never overlap.
    const int edge = std::min(rate * 5 / 1000, frames / 2);
    std::vector<int16_t> out(static_cast<std::size_t>(frames));
    constexpr double kPeak = 0.4 * 32767;
    for (int i = 0; i < frames; ++i) {
        double gain = 1;
        const int from_edge = std::min(i, frames - 1 - i);
        if (from_edge < edge) // raised cosine
            gain = 0.5 - 0.5 * std::cos(std::numbers::pi * from_edge / edge);
        const double s = std::sin(2 * std::numbers::pi * shape.hz * i / rate);
        out[static_cast<std::size_t>(i)] = static_cast<int16_t>(std::lround(kPeak * gain * s));
    }
    return out;
}

} // namespace qor::sound
