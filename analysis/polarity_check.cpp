#include "analysis/polarity_check.h"

#include <algorithm>
#include <cmath>

#include "analysis/contrast_maker.h"
#include "analysis/local_extremum.h"

namespace halvex {

namespace {

constexpr int kLeastClearSpots = 20;

}  // namespace

bool otherPolarityDominates(const DetectorSettings& settings, const std::vector<cv::Mat>& frames,
                            double noise) {
    if (!(noise > 0)) return false;
    const float level = float(kClearSpotLevel * noise);
    const int reach = std::max(1, int(std::lround(settings.sigma)));
    ContrastMaker maker(settings.sigma, settings.bright);
    ContrastPictures pictures;
    long chosen = 0, other = 0;
    for (const cv::Mat& frame : frames) {
        maker.make(frame, pictures);
        const cv::Mat& smoothed = pictures.smoothed;
        for (int y = 0; y < smoothed.rows; ++y) {
            const float* row = smoothed.ptr<float>(y);
            for (int x = 0; x < smoothed.cols; ++x) {
                if (row[x] >= level && localExtremum(smoothed, x, y, reach))
                    ++chosen;
                else if (row[x] <= -level && localExtremum(smoothed, x, y, reach, true))
                    ++other;
            }
        }
    }
    return other >= kLeastClearSpots && other >= 2 * chosen;
}

}  // namespace halvex
