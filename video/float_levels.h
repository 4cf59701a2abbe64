#pragma once
// Floating-point pictures (deconvolved or background-corrected recordings)
// read as 16-bit levels through one linear map fixed from the first picture,
// the same for every picture so that intensities stay comparable. The first
// picture's range lands on the middle third of the levels: later pictures
// may reach beyond it, and some 20,000 levels lie across it, far finer than
// any recording's noise.
#include <cstdint>
#include <string>

namespace halvex {

class FloatLevels {
public:
    // Widens the range seen so far by one value; values that are no finite
    // number are left out.
    void see(double value);
    // Fixes the map from the range seen (a flat or empty range gets a span
    // of its own).
    void fix();
    // The level of `value`; a value that is no number reads as the least of
    // the first picture's, and values beyond the levels as 0 or 65535.
    uint16_t level(double value) const {
        if (value != value) value = low_;
        // Rounded half up: truncating the positive value + 0.5 (every pixel
        // of a floating-point recording comes here, and std::round is slow).
        const double x = (value - base_) * scale_ + 0.5;
        return x < 1 ? 0 : x >= 65535 ? 65535 : uint16_t(x);
    }
    // "floating-point samples read as 16-bit levels through one linear map:
    // the first <what>'s range 0.5..2.7 onto 21845..43690".
    std::string describe(const char* what) const;

private:
    double low_ = 0, high_ = 0;
    bool seen_ = false;
    double base_ = 0, scale_ = 1;  // level = (value - base_) * scale_
};

}  // namespace halvex
