#include "analysis/spot_detector.h"

#include <algorithm>
#include <cmath>

#include "analysis/refine_centre.h"

namespace halvex {

namespace {

// A spot is tried as a pair when its light spreads along one axis as two
// particles at least this far apart would spread it: two particles d apart
// add (d/2)^2 to the variance along their axis. Pairs closer than the spot
// radius cannot be told from one spot anyway.
constexpr double kLeastSeparation = 1.0;  // spot radii

}  // namespace

void SpotDetector::splitElongated(std::vector<Spot>& spots, double pixelNoise) {
    if (pictures_ == nullptr || spots.empty() || !(pixelNoise > 0)) return;
    const double sigma = settings_.sigma;
    const int radius = refineRadius(sigma);
    // Another spot within two window radii lends its light to the window.
    const double apart = 2.0 * radius + 1;
    spotGrid_.build(spots, apart);
    auto crowded = [&](size_t j) { return spotGrid_.anyWithin(spots, spots[j].x, spots[j].y, apart, j); };

    const cv::Rect picture(0, 0, pictures_->grey.cols, pictures_->grey.rows);
    splitOut_.clear();
    bool any = false;
    for (size_t j = 0; j < spots.size(); ++j) {
        const Spot& spot = spots[j];
        const int px = int(std::lround(spot.x)), py = int(std::lround(spot.y));
        const cv::Rect window = cv::Rect(px - radius, py - radius, 2 * radius + 1, 2 * radius + 1) & picture;
        bool split = false;
        if (window.area() > 0 && !crowded(j)) {
            // The second moments of the smoothed contrast above the
            // threshold around the centre: the smoothing widens a spot
            // alike along both axes, so the difference between the two
            // stays, and the pixel noise hardly draws it out.
            const float floor = float(settings_.threshold);
            double m0 = 0, sxx = 0, syy = 0, sxy = 0;
            for (int y = window.y; y < window.y + window.height; ++y) {
                const float* row = pictures_->smoothed.ptr<float>(y);
                for (int x = window.x; x < window.x + window.width; ++x) {
                    const double c = std::max(0.0f, row[x] - floor);
                    const double dx = x - spot.x, dy = y - spot.y;
                    m0 += c;
                    sxx += c * dx * dx;
                    syy += c * dy * dy;
                    sxy += c * dx * dy;
                }
            }
            if (m0 > 0) {
                sxx /= m0;
                syy /= m0;
                sxy /= m0;
                // The variance along the major axis less that along the minor.
                const double excess = 2 * std::sqrt((sxx - syy) * (sxx - syy) / 4 + sxy * sxy);
                const double d = 2 * std::sqrt(excess);
                if (d >= kLeastSeparation * sigma) {
                    const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
                    const double ux = std::cos(angle) * d / 2, uy = std::sin(angle) * d / 2;
                    const SpotModel pair[] = {SpotModel{spot.x - ux, spot.y - uy, 0.0},
                                              SpotModel{spot.x + ux, spot.y + uy, 0.0}};
                    split = splitSpot(spot, pair, pixelNoise, splitOut_, kShapeSplitEvidence);
                }
            }
        }
        if (split)
            any = true;
        else
            splitOut_.push_back(spot);
    }
    if (any) spots.swap(splitOut_);
}

}  // namespace halvex
