/*
 * Gathers the finite minimum and maximum in see(), from which fix() derives the base and scale
 * that level() applies; values seen after fix() leave that base and scale as they are.
 */
#include "video/float_levels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace halvex {

void FloatLevels::see(double value) {
    if (!std::isfinite(value)) return;
    low_ = seen_ ? std::min(low_, value) : value;
    high_ = seen_ ? std::max(high_, value) : value;
    seen_ = true;
}

void FloatLevels::fix() {
    double span = high_ - low_;
    // A flat range 5..5 gets span 5, so base 0 and scale 4369, and 5 reads as level 21845.
    if (!(span > 0) || !std::isfinite(span)) span = std::max(std::fabs(low_), 1.0);
    base_ = low_ - span;
    scale_ = 65535.0 / (3 * span);
    if (!std::isfinite(scale_) || !(scale_ > 0)) scale_ = 1e-300;  // a span near the largest double
}

std::string FloatLevels::describe(const char* what) const {
    char text[200];
    std::snprintf(text, sizeof text,
                  "floating-point samples read as 16-bit levels through one linear map: the first %s's range "
                  "%g..%g onto %d..%d",
                  what, low_, high_, int(level(low_)), int(level(high_)));
    return text;
}

}  // namespace halvex
