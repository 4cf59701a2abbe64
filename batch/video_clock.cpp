#include "batch/video_clock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace halvex {

uint64_t videoMilliseconds(uint32_t index, uint32_t rate, uint32_t scale) {
    if (rate == 0 || scale == 0) return 0;
    // index * scale fits 64 bits; splitting off the whole seconds keeps the
    // product with 1000 in range as well, so the result is exact (and held
    // at the largest value past half a billion years).
    const uint64_t units = uint64_t(index) * scale;
    const uint64_t seconds = units / rate;
    if (seconds > std::numeric_limits<uint64_t>::max() / 1000) return std::numeric_limits<uint64_t>::max();
    return seconds * 1000 + units % rate * 1000 / rate;
}

void rateAsFraction(double fps, uint32_t& rate, uint32_t& scale) {
    rate = scale = 0;
    if (!(fps > 0.0) || !std::isfinite(fps) || fps > 1e6) return;
    for (const uint32_t s : {1u, 1001u, 100000u}) {
        const double r = std::round(fps * s);
        if (r >= 1.0 && r <= 4294967295.0 && (std::fabs(r / s - fps) <= 1e-9 * fps || s == 100000u)) {
            rate = uint32_t(r);
            scale = s;
            return;
        }
    }
}

TickTime videoTickTime(uint64_t milliseconds) {
    TickTime t;
    const uint64_t hours = milliseconds / 3'600'000;
    t.hour = uint16_t(std::min<uint64_t>(hours, 65535));
    t.minute = uint16_t(milliseconds / 60'000 % 60);
    t.second = uint16_t(milliseconds / 1000 % 60);
    t.millisecond = uint16_t(milliseconds % 1000);
    return t;
}

}  // namespace halvex
