#include "analysis/calibrate.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "analysis/frame_extrema.h"
#include "analysis/polarity_check.h"
#include "analysis/refine_centre.h"
#include "analysis/robust_spread.h"
#include "analysis/threshold_factor.h"

namespace halvex {

namespace {

// The measured size moves towards the true one round by round, slowly
// for spots much larger than the start: rounds go on until it settles
// (moves by less than this share), at most kSizeRounds.
constexpr int kSizeRounds = 8;
constexpr double kSizeSettled = 0.03;
constexpr size_t kLeastSpots = 5;
constexpr double kSmallestSigma = 0.5;
constexpr double kLargestSigma = 12.0;

// The automatic threshold for a factor over the noise: that multiple, or
// kLeastAutoThreshold where it is lower.
double autoThreshold(double noiseFactor, double noise) {
    return std::max(kLeastAutoThreshold, noiseFactor * noise);
}

}  // namespace

Noise measureNoise(const DetectorSettings& settings, FramePictures& frames) {
    std::vector<double> smoothed, pixels;
    if (frames.size() > 0) {
        const cv::Mat& first = frames.frame(0);
        const size_t perFrame = size_t((first.rows + 2) / 3) * size_t((first.cols + 2) / 3);
        smoothed.reserve(perFrame * frames.size());
        pixels.reserve(perFrame * frames.size());
    }
    for (size_t f = 0; f < frames.size(); ++f) {
        const ContrastPictures& pictures = frames.at(f, settings.sigma, settings.bright);
        const cv::Mat& grey = pictures.grey;
        for (int y = 0; y < grey.rows; y += 3) {
            const float* b = pictures.background.ptr<float>(y);
            const float* s = pictures.smoothed.ptr<float>(y);
            forEachLevelRow(grey, cv::Rect(0, y, grey.cols, 1), [&](int, const auto* g, int from, int to) {
                for (int x = from; x < to; x += 3) {
                    smoothed.push_back(s[x]);
                    pixels.push_back(double(g[x]) - b[x]);
                }
            });
        }
    }
    // The two spreads are independent: one on a helper thread.
    double pixel = 0;
    std::thread helper([&] { pixel = robustSpread(pixels); });
    const double spread = robustSpread(smoothed);
    helper.join();
    return Noise{spread, pixel};
}

Calibration calibrate(const std::vector<cv::Mat>& frames, const DetectorSettings& base,
                      std::optional<double> sigma, std::optional<double> threshold) {
    FramePictures pictures(frames);
    return calibrate(pictures, base, sigma, threshold);
}

Calibration calibrate(FramePictures& frames, const DetectorSettings& base, std::optional<double> sigma,
                      std::optional<double> threshold) {
    Calibration c;
    DetectorSettings settings = base;
    c.sigma = sigma.value_or(kStartSigma);
    settings.sigma = c.sigma;

    auto chooseThreshold = [&] {
        // Measured with the settings that stand from here on: the last
        // measurement is also the one the pixel noise is taken from.
        const Noise noise = measureNoise(settings, frames);
        c.noise = noise.smoothed;
        c.pixelNoise = noise.pixel;
        c.thresholdAuto = !threshold.has_value();
        c.threshold = threshold.value_or(autoThreshold(kNoiseFactor, c.noise));
        settings.threshold = c.threshold;
    };
    chooseThreshold();

    if (!sigma) {
        // Measure the spots at the current size and adopt what they show,
        // until it settles: the weighted moment reads true when the weight
        // matches. Each frame's spots and their moments are found two
        // frames at a time, and gathered in the frames' order.
        SpotDetector detectors[2] = {SpotDetector(settings), SpotDetector(settings)};
        std::vector<Spot> spots[2];
        std::vector<std::vector<std::pair<float, double>>> frameMoments(frames.size());
        for (int round = 0; round < kSizeRounds; ++round) {
            std::vector<double> moments;
            std::vector<std::pair<float, double>> byPeak;
            for (SpotDetector& d : detectors) d.setSettings(settings);
            frames.eachOnTwoThreads(
                settings.sigma, settings.bright, [&](size_t f, size_t worker, const auto& p) {
                    SpotDetector& d = detectors[worker];
                    d.detect(p, spots[worker]);
                    frameMoments[f].clear();
                    for (const Spot& s : spots[worker]) {
                        const RefinedCentre r = refineCentre(d.contrast(), settings.sigma, s.x, s.y, true);
                        if (r.converged) frameMoments[f].emplace_back(s.peak, r.moment);
                    }
                });
            for (const auto& m : frameMoments) byPeak.insert(byPeak.end(), m.begin(), m.end());
            if (byPeak.size() < kLeastSpots) break;
            // The clearer half: faint spots' moments are mostly noise.
            std::sort(byPeak.begin(), byPeak.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
            for (size_t i = 0; i < (byPeak.size() + 1) / 2; ++i) moments.push_back(byPeak[i].second);
            const double measured = spotSigmaFromMoment(upperMedian(moments), settings.sigma);
            if (!(measured > 0)) break;
            const double before = c.sigma;
            c.sigma = std::clamp(measured, kSmallestSigma, kLargestSigma);
            c.sigmaMeasured = true;
            c.spotsMeasured = moments.size();
            settings.sigma = c.sigma;
            chooseThreshold();
            if (round > 0 && std::abs(c.sigma - before) < kSizeSettled * before) break;
        }
    }
    // The extrema at the settings that stand, found once for both choices.
    const std::vector<FrameExtrema> extrema = findExtrema(settings, frames, c.noise);
    if (!threshold && frames.size() > 0) {
        c.noiseFactor = thresholdFactor(extrema, settings.sigma, frames.frame(0).size(), kNoiseFactor);
        c.threshold = autoThreshold(c.noiseFactor, c.noise);
    }
    c.otherPolarity = otherPolarityDominates(extrema);
    return c;
}

}  // namespace halvex
