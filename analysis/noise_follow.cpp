#include "analysis/noise_follow.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "analysis/pixel_step.h"
#include "analysis/robust_spread.h"

namespace halvex {

namespace {

// Pixels measured: every kStride-th of every kStride-th row.
constexpr int kStride = 4;
// The running mean weighs the newest frame this much: it follows a fade
// over a few dozen frames, and a key frame of compressed video, whose
// noise is kept where the frames between flatten it, moves it by little.
constexpr double kMeanWeight = 1.0 / 32;
// The band round the reference within which the threshold stays.
constexpr double kBand = 1.15;
// A frame's step counts at most this many times above or below the
// running mean.
constexpr double kOutlier = 2.0;
// The first frames' steps must lie within this ratio of each other.
constexpr double kSteadySteps = 1.5;

template <typename T>
double meanStep(const cv::Mat& grey) {
    double sum = 0;
    uint64_t count = 0;
    for (int y = 2; y < grey.rows - 2; y += kStride) {
        const T *up = grey.ptr<T>(y - 1), *row = grey.ptr<T>(y), *down = grey.ptr<T>(y + 1);
        for (int x = 2; x < grey.cols - 2; x += kStride) {
            sum += std::fabs(pixelStep(up, row, down, x));
            ++count;
        }
    }
    return count > 0 ? sum / double(count) : 0.0;
}

}  // namespace

double meanPixelStep(const cv::Mat& grey) {
    if (grey.type() == CV_8UC1) return meanStep<uint8_t>(grey);
    if (grey.type() == CV_16UC1) return meanStep<uint16_t>(grey);
    return 0.0;
}

double noiseReference(const std::vector<cv::Mat>& frames) {
    std::vector<double> steps;
    for (const cv::Mat& f : frames) steps.push_back(meanPixelStep(f));
    if (steps.empty()) return 0.0;
    const auto [least, most] = std::minmax_element(steps.begin(), steps.end());
    if (!(*least > 0) || *most > kSteadySteps * *least) return 0.0;
    return upperMedian(steps);
}

double NoiseFollower::next(double step) {
    // A uniform frame (a closed shutter, a dropped frame) has no noise to
    // measure; it keeps the factor of the frames before it.
    if (!active() || !(step > 0)) return factor_;
    mean_ += kMeanWeight * (std::clamp(step, mean_ / kOutlier, mean_ * kOutlier) - mean_);
    const double ratio = mean_ / reference_;
    factor_ = ratio > kBand ? ratio / kBand : ratio < 1.0 / kBand ? ratio * kBand : 1.0;
    return factor_;
}

}  // namespace halvex
