#include "analysis/pixel_defects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "analysis/pixel_step.h"
#include "analysis/robust_spread.h"

namespace halvex {

namespace {

// A pixel stands alone when its level differs from the mean of its four
// neighbours by more than this many times the frame's usual spread of such
// differences: far beyond what the noise gives, and below what a stuck
// pixel needs to be found as a spot,
constexpr double kStandOut = 6.0;
// while those neighbours lie level with the next four pixels out, two
// pixels away along the row and the column: their means differ by less
// than this share of the pixel's difference. The neighbours of a particle's
// centre carry its light: for the narrowest spots tracked (Gaussian radius
// 0.8 px) they stand out from the next four by about 0.77 of the centre's
// difference, for wider ones by more.
constexpr double kLevelShare = 0.25;
// A pixel that stands alone in this share of the frames is a defect: a
// particle passes a pixel, a defect stays.
constexpr double kLastingShare = 0.8;
constexpr size_t kLeastFrames = 3;
// The usual spread is taken from every sixth pixel of every sixth row.
constexpr int kSampleStep = 6;
// A level's step: the spread of a frame with hardly any noise counts as
// this much.
constexpr float kLeastSpread = 1.0f;

// Counts, for every pixel at least two pixels inside `frame`, whether it
// stands alone there.
template <typename T>
void countAlone(const cv::Mat& frame, std::vector<float>& sample, std::vector<uint8_t>& counts) {
    const int w = frame.cols, h = frame.rows;
    sample.clear();
    for (int y = 2; y < h - 2; y += kSampleStep) {
        const T *up = frame.ptr<T>(y - 1), *row = frame.ptr<T>(y), *down = frame.ptr<T>(y + 1);
        for (int x = 2; x < w - 2; x += kSampleStep) sample.push_back(float(pixelStep(up, row, down, x)));
    }
    const double limit = kStandOut * std::max(robustSpread(sample), kLeastSpread);
    // Most pixels fail the first test; it is made in whole numbers, on four
    // times the step, which the levels give exactly.
    const int64_t limit4 = int64_t(std::floor(4 * limit));
    for (int y = 2; y < h - 2; ++y) {
        const T *up2 = frame.ptr<T>(y - 2), *up = frame.ptr<T>(y - 1), *row = frame.ptr<T>(y);
        const T *down = frame.ptr<T>(y + 1), *down2 = frame.ptr<T>(y + 2);
        uint8_t* count = counts.data() + size_t(y) * size_t(w);
        for (int x = 2; x < w - 2; ++x) {
            const int32_t near = neighbourSum(up, row, down, x);
            const int32_t step4 = 4 * int32_t(row[x]) - near;
            if (std::abs(step4) <= limit4) continue;
            const int32_t next =
                int32_t(up2[x]) + int32_t(down2[x]) + int32_t(row[x - 2]) + int32_t(row[x + 2]);
            if (std::abs(near - next) < kLevelShare * std::abs(step4)) ++count[x];
        }
    }
}

template <typename T>
void mendPixels(cv::Mat& grey, const std::vector<cv::Point>& pixels) {
    for (const cv::Point& p : pixels) {
        const uint32_t sum = uint32_t(grey.at<T>(p.y - 1, p.x)) + grey.at<T>(p.y + 1, p.x) +
                             grey.at<T>(p.y, p.x - 1) + grey.at<T>(p.y, p.x + 1);
        grey.at<T>(p.y, p.x) = T((sum + 2) / 4);
    }
}

}  // namespace

PixelDefects PixelDefects::find(const std::vector<cv::Mat>& frames) {
    PixelDefects found;
    if (frames.size() < kLeastFrames || frames.size() > 255) return found;
    const cv::Size size = frames.front().size();
    const int type = frames.front().type();
    if (type != CV_8UC1 && type != CV_16UC1) return found;
    if (size.width < 5 || size.height < 5) return found;
    for (const cv::Mat& f : frames)
        if (f.size() != size || f.type() != type) return found;

    std::vector<uint8_t> counts(size_t(size.width) * size_t(size.height), 0);
    std::vector<float> sample;
    for (const cv::Mat& f : frames) {
        if (type == CV_8UC1)
            countAlone<uint8_t>(f, sample, counts);
        else
            countAlone<uint16_t>(f, sample, counts);
    }
    const double least = std::ceil(kLastingShare * double(frames.size()) - 1e-9);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            if (counts[size_t(y) * size_t(size.width) + size_t(x)] >= least) found.pixels_.emplace_back(x, y);
    found.size_ = size;
    found.type_ = type;
    return found;
}

void PixelDefects::mend(cv::Mat& grey) const {
    if (pixels_.empty() || grey.size() != size_ || grey.type() != type_) return;
    if (type_ == CV_8UC1)
        mendPixels<uint8_t>(grey, pixels_);
    else
        mendPixels<uint16_t>(grey, pixels_);
}

}  // namespace halvex
