#include "analysis/spot_detector.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "analysis/refine_centre.h"

namespace halvex {

namespace {

// The noise filter: about the pixel scale, a little wider for wide spots
// (their own scale would merge close neighbours into one maximum).
double smoothingSigma(double sigma) { return std::min(sigma, std::max(1.0, 0.7 * sigma)); }

int oddSize(double halfWidth) { return 2 * std::max(1, int(std::ceil(halfWidth))) + 1; }

// The background's mean runs over 7 x 7 blocks (about 12 spot radii).
constexpr int kBackgroundBlocks = 7;
// Blocks whose contrast stands this many spreads above the rest hold spots.
constexpr float kExcludeSpread = 3.0f;
// Rounds of refining the spots of one blob together.
constexpr int kJointRounds = 2;

}  // namespace

int backgroundStep(double sigma) { return std::max(2, int(std::lround(2.0 * sigma))); }

SpotDetector::SpotDetector(const DetectorSettings& settings) : settings_(settings) {}

void SpotDetector::prepare(const cv::Mat& grey) {
    const double sigma = settings_.sigma;
    grey.convertTo(frame_, CV_32F);
    estimateBackground();
    if (settings_.bright) cv::subtract(frame_, background_, contrast_);
    else cv::subtract(background_, frame_, contrast_);
    const double smooth = smoothingSigma(sigma);
    const int k = oddSize(3.0 * smooth);
    cv::GaussianBlur(contrast_, smoothed_, cv::Size(k, k), smooth, smooth, cv::BORDER_REFLECT);
}

void SpotDetector::estimateBackground() {
    // On a picture shrunk by whole blocks the spots are single dots: found
    // there against a first, plain box mean, they are replaced before the
    // mean that becomes the background, so that neither a spot nor its
    // neighbours tilt the floor it stands on. The shrunk background is then
    // spread back smoothly over the full picture.
    const int step = backgroundStep(settings_.sigma);
    const cv::Size small((frame_.cols + step - 1) / step, (frame_.rows + step - 1) / step);
    cv::resize(frame_, small_, small, 0, 0, cv::INTER_AREA);
    const cv::Size box(kBackgroundBlocks, kBackgroundBlocks);
    cv::blur(small_, smallMean_, box, cv::Point(-1, -1), cv::BORDER_REFLECT);
    if (settings_.bright) cv::subtract(small_, smallMean_, smallContrast_);
    else cv::subtract(smallMean_, small_, smallContrast_);

    // The shrunk contrast's robust spread, from a sample of its pixels.
    sample_.clear();
    for (int y = 0; y < smallContrast_.rows; y += 2) {
        const float* row = smallContrast_.ptr<float>(y);
        for (int x = y / 2 % 2; x < smallContrast_.cols; x += 2) sample_.push_back(row[x]);
    }
    float spread = 0;
    if (!sample_.empty()) {
        auto middle = sample_.begin() + std::ptrdiff_t(sample_.size() / 2);
        std::nth_element(sample_.begin(), middle, sample_.end());
        const float centre = *middle;
        for (float& v : sample_) v = std::abs(v - centre);
        std::nth_element(sample_.begin(), middle, sample_.end());
        spread = 1.4826f * *middle;
    }
    // Blocks with a spot (and their neighbours, for its tails) take the
    // plain mean instead of their own values: a linear lighting gradient
    // passes through unchanged and a spot raises its own floor evenly.
    cv::compare(smallContrast_, cv::Scalar(kExcludeSpread * spread), spotBlocks_, cv::CMP_GT);
    cv::dilate(spotBlocks_, spotBlocks_, cv::Mat(), cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    small_.copyTo(filled_);
    smallMean_.copyTo(filled_, spotBlocks_);
    cv::blur(filled_, smallBackground_, box, cv::Point(-1, -1), cv::BORDER_REFLECT);
    cv::resize(smallBackground_, background_, frame_.size(), 0, 0, cv::INTER_LINEAR);
}

void SpotDetector::seedsOfBlob(int label, const int* stats) {
    const int left = stats[cv::CC_STAT_LEFT], top = stats[cv::CC_STAT_TOP];
    const int width = stats[cv::CC_STAT_WIDTH], height = stats[cv::CC_STAT_HEIGHT];
    const int reach = std::max(1, int(std::lround(settings_.sigma)));
    const size_t first = seeds_.size();
    for (int y = top; y < top + height; ++y) {
        const int* lab = labels_.ptr<int>(y);
        const float* s = smoothed_.ptr<float>(y);
        const float* d = dilated_.ptr<float>(y);
        for (int x = left; x < left + width; ++x) {
            if (lab[x] != label || s[x] < d[x]) continue;
            // A maximum on a plateau shows as several equal pixels: the
            // first in raster order stands for them all.
            bool repeat = false;
            for (size_t i = first; i < seeds_.size() && !repeat; ++i)
                repeat = std::abs(seeds_[i].x - x) <= reach && std::abs(seeds_[i].y - y) <= reach;
            if (!repeat) seeds_.push_back(Seed{x, y, s[x], 0, label});
        }
    }
    const size_t count = seeds_.size() - first;
    if (count == 1) {
        seeds_[first].area = uint32_t(stats[cv::CC_STAT_AREA]);
    } else if (count > 1) {
        // Each pixel of the blob counts for its nearest maximum.
        for (int y = top; y < top + height; ++y) {
            const int* lab = labels_.ptr<int>(y);
            for (int x = left; x < left + width; ++x) {
                if (lab[x] != label) continue;
                size_t best = first;
                long bestD = -1;
                for (size_t i = first; i < seeds_.size(); ++i) {
                    const long dx = seeds_[i].x - x, dy = seeds_[i].y - y;
                    const long d2 = dx * dx + dy * dy;
                    if (bestD < 0 || d2 < bestD) {
                        bestD = d2;
                        best = i;
                    }
                }
                ++seeds_[best].area;
            }
        }
    }
}

void SpotDetector::detectPrepared(std::vector<Spot>& spots) {
    spots.clear();
    seeds_.clear();
    if (smoothed_.empty()) return;
    const int reach = std::max(1, int(std::lround(settings_.sigma)));
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * reach + 1, 2 * reach + 1));
    cv::dilate(smoothed_, dilated_, kernel, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    cv::compare(smoothed_, cv::Scalar(settings_.threshold), foreground_, cv::CMP_GT);
    const int blobs = cv::connectedComponentsWithStats(foreground_, labels_, stats_, centroids_, 8, CV_32S);
    for (int label = 1; label < blobs; ++label) seedsOfBlob(label, stats_.ptr<int>(label));

    // Seeds come blob by blob; a blob's spots are refined together.
    for (size_t first = 0; first < seeds_.size();) {
        size_t end = first;
        while (end < seeds_.size() && seeds_[end].blob == seeds_[first].blob) ++end;
        refineBlob(first, end, spots);
        first = end;
    }
}

void SpotDetector::refineBlob(size_t first, size_t end, std::vector<Spot>& spots) {
    const double sigma = settings_.sigma;
    models_.clear();
    blobSeeds_.clear();
    for (size_t k = first; k < end; ++k) {
        const Seed& seed = seeds_[k];
        if (seed.area < settings_.minArea) continue;
        if (settings_.maxArea != 0 && seed.area > settings_.maxArea) continue;
        const RefinedCentre c = refineCentre(contrast_, sigma, seed.x, seed.y);
        models_.push_back(SpotModel{c.x, c.y, c.amplitude});
        blobSeeds_.push_back(k);
    }
    // Touching spots: each is refined again with the others' model spots
    // taken away, twice, so that the pair no longer pull together.
    if (models_.size() > 1) {
        for (int round = 0; round < kJointRounds; ++round)
            for (size_t i = 0; i < models_.size(); ++i) {
                others_.clear();
                for (size_t j = 0; j < models_.size(); ++j)
                    if (j != i) others_.push_back(models_[j]);
                const RefinedCentre c = refineCentre(contrast_, sigma, models_[i].x, models_[i].y, false, others_);
                if (c.converged) models_[i] = SpotModel{c.x, c.y, c.amplitude};
            }
    }
    const size_t blobStart = spots.size();
    for (size_t i = 0; i < models_.size(); ++i) {
        const SpotModel& c = models_[i];
        const Seed& seed = seeds_[blobSeeds_[i]];
        // A centre refined off the picture is not a particle of it.
        if (c.x < -0.5 || c.y < -0.5 || c.x > contrast_.cols - 0.5 || c.y > contrast_.rows - 0.5) continue;
        if (!settings_.region.admits(c.x, c.y)) continue;
        // Two maxima of one spot (noise on a flank) refine to one centre:
        // the second is the same particle. Its pixels join the first.
        bool same = false;
        for (size_t k = blobStart; k < spots.size() && !same; ++k) {
            Spot& s = spots[k];
            if ((s.x - c.x) * (s.x - c.x) + (s.y - c.y) * (s.y - c.y) < sigma * sigma) {
                s.area += seed.area;
                same = true;
            }
        }
        if (!same) spots.push_back(Spot{c.x, c.y, seed.value, seed.area});
    }
}

}  // namespace halvex
