/*
 * Counts the levels of one 16-bit picture, picks a low and a high level from the running count,
 * and stores the linear stretch between them as a table, so that apply() costs one lookup per
 * pixel. The table being filled is what marks the stretch as fixed; apply() and describe() both
 * have an answer for when it is not.
 */
#include "video/grey_stretch.h"

#include <algorithm>
#include <cmath>

namespace halvex {

Status GreyStretch::fix(const cv::Mat& grey16) {
    if (grey16.type() != CV_16UC1 || grey16.empty()) return Status::failure("not a 16-bit grey picture");
    std::vector<uint64_t> histogram(65536, 0);
    for (int r = 0; r < grey16.rows; ++r) {
        const uint16_t* row = grey16.ptr<uint16_t>(r);
        for (int c = 0; c < grey16.cols; ++c) ++histogram[row[c]];
    }
    const uint64_t total = uint64_t(grey16.rows) * uint64_t(grey16.cols);
    // The levels below which 0.1 % and 99.9 % of the pixels lie.
    const double lowCount = double(total) * 0.001;
    const double highCount = double(total) * 0.999;
    uint64_t seen = 0;
    bool lowFound = false;
    uint32_t low = 0, high = 65535;
    // With 10,000 pixels, low is the level where the running count reaches 10 and high where it
    // reaches 9,990, so a few stray dark or bright pixels do not set the stretch.
    for (uint32_t v = 0; v < 65536; ++v) {
        seen += histogram[v];
        if (!lowFound && double(seen) >= lowCount) {
            low = v;
            lowFound = true;
        }
        if (double(seen) >= highCount) {
            high = v;
            break;
        }
    }
    // One level holding nearly all pixels counts as flat too. No member has been changed yet, so a
    // failure leaves the object as it was.
    if (high <= low) {
        return Status::failure("the first picture is flat (level " + std::to_string(low) +
                               "): no 16-bit to 8-bit stretch can be fixed from it");
    }
    low_ = uint16_t(low);
    high_ = uint16_t(high);
    table_.resize(65536);
    const double span = double(high_ - low_);
    for (uint32_t v = 0; v < 65536; ++v) {
        const double scaled = (double(v) - double(low_)) * 255.0 / span;
        // With 120..3400, level 1760 gives 127.5 and rounds to 128. Levels outside the range fall
        // below 0 or above 255 and would wrap in the cast without the clamp.
        table_[v] = uint8_t(std::clamp(std::lround(scaled), 0L, 255L));
    }
    return Status::success();
}

void GreyStretch::apply(const cv::Mat& grey16, cv::Mat& grey8) const {
    grey8.create(grey16.rows, grey16.cols, CV_8UC1);
    if (table_.empty()) {  // not fixed: keep the high byte
        // 65535 / 257 is exactly 255, so the full 16-bit range fits into 8 bits.
        grey16.convertTo(grey8, CV_8U, 1.0 / 257.0);
        return;
    }
    for (int r = 0; r < grey16.rows; ++r) {
        const uint16_t* in = grey16.ptr<uint16_t>(r);
        uint8_t* out = grey8.ptr<uint8_t>(r);
        for (int c = 0; c < grey16.cols; ++c) out[c] = table_[in[c]];
    }
}

std::string GreyStretch::describe() const {
    if (!fixed())
        return "16-bit pictures measured in their own levels (the first picture is flat: no 8-bit stretch)";
    return "16-bit pictures stretched linearly from " + std::to_string(low_) + ".." + std::to_string(high_) +
           " to 0..255 (the first picture's 0.1 % and 99.9 % levels)";
}

}  // namespace halvex
