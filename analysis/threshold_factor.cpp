#include "analysis/threshold_factor.h"

#include <algorithm>
#include <cmath>

#include "analysis/contrast_maker.h"

namespace halvex {

namespace {

// A band must hold this many more maxima than mirrored minima: one stray
// maximum is not a population of faint particles.
constexpr int kLeastExcess = 3;

// Whether (x, y) is the highest (sign +1) or lowest (sign -1) value within
// `reach`, ties allowed, as the detector takes its maxima.
bool extremum(const cv::Mat& picture, int x, int y, int reach, float sign) {
    const float v = sign * picture.at<float>(y, x);
    const int x0 = std::max(0, x - reach), x1 = std::min(picture.cols - 1, x + reach);
    const int y0 = std::max(0, y - reach), y1 = std::min(picture.rows - 1, y + reach);
    for (int j = y0; j <= y1; ++j) {
        const float* row = picture.ptr<float>(j);
        for (int i = x0; i <= x1; ++i)
            if (sign * row[i] > v) return false;
    }
    return true;
}

}  // namespace

double thresholdFactor(const DetectorSettings& settings, const std::vector<cv::Mat>& frames, double noise,
                       double usual) {
    if (!(noise > 0) || usual <= kLowestNoiseFactor) return usual;
    const int bands = int(std::lround((usual - kLowestNoiseFactor) / kNoiseFactorStep));
    // maxima[b] and minima[b]: extrema between (usual - (b + 1) step) and
    // (usual - b step) noise from the floor.
    std::vector<int> maxima(size_t(bands), 0), minima(size_t(bands), 0);
    const double lowest = usual - bands * kNoiseFactorStep;
    const int reach = std::max(1, int(std::lround(settings.sigma)));
    ContrastMaker maker(settings.sigma, settings.bright);
    ContrastPictures pictures;
    for (const cv::Mat& frame : frames) {
        maker.make(frame, pictures);
        const cv::Mat& smoothed = pictures.smoothed;
        for (int y = 0; y < smoothed.rows; ++y) {
            const float* row = smoothed.ptr<float>(y);
            for (int x = 0; x < smoothed.cols; ++x) {
                const double u = std::abs(row[x]) / noise;
                if (u < lowest || u >= usual) continue;
                const int band = std::min(bands - 1, int((usual - u) / kNoiseFactorStep));
                if (row[x] > 0 && extremum(smoothed, x, y, reach, 1.0f))
                    ++maxima[size_t(band)];
                else if (row[x] < 0 && extremum(smoothed, x, y, reach, -1.0f))
                    ++minima[size_t(band)];
            }
        }
    }
    double factor = usual;
    for (int b = 0; b < bands; ++b) {
        const int m = maxima[size_t(b)], n = minima[size_t(b)];
        if (m < 2 * n || m - n < kLeastExcess) break;
        factor -= kNoiseFactorStep;
    }
    return factor;
}

}  // namespace halvex
