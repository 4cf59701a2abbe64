#pragma once
// 16-bit pictures shown as 8-bit: one linear stretch fixed from the first
// picture of a source (its 0.1 % and 99.9 % levels) and used for every
// picture after it, so that intensities stay comparable from frame to frame.
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "base/status.h"

namespace halvex {

class GreyStretch {
public:
    // Fixes the stretch from a 16-bit one-channel picture. Fails when the
    // picture is flat (both levels equal): no stretch could show anything.
    Status fix(const cv::Mat& grey16);
    // Any 16-bit one-channel picture to 8 bits: low level and below 0,
    // high level and above 255, linear in between (rounded).
    void apply(const cv::Mat& grey16, cv::Mat& grey8) const;
    // "16-bit pictures stretched linearly from 120..3400 to 0..255 (first picture's 0.1 % and 99.9 %
    // levels)", or, when none could be fixed, that the pictures are measured unstretched.
    std::string describe() const;
    bool fixed() const { return !table_.empty(); }

    uint16_t low() const { return low_; }
    uint16_t high() const { return high_; }

private:
    uint16_t low_ = 0;
    uint16_t high_ = 65535;
    std::vector<uint8_t> table_;  // 65536 entries once fixed
};

}  // namespace halvex
