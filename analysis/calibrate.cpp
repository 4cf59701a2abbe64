#include "analysis/calibrate.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "analysis/frame_extrema.h"
#include "analysis/grid_cells.h"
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
// The second measurement starts from this size; a size it settles on
// counts as another only beyond this factor of the first.
constexpr double kWideStartSigma = 6.0;
constexpr double kOtherSize = 1.25;
// Spots found closer together than this many of their sigmas, this often,
// may be pieces of larger particles (oftenClose).
constexpr double kCloseSigmas = 4.0;
constexpr double kCloseShare = 0.25;
// A ring's pieces lie within this many of the bead's sigmas of its centre.
constexpr double kPieceReach = 1.5;
// A frame is quiet beside frames that show kQuietShare times as many
// spots, counted where they show at least kQuietLeast.
constexpr size_t kQuietShare = 10;
constexpr size_t kQuietLeast = 20;

// The noise is measured on every third pixel of every third row, or
// sparser where that would be more than kNoiseSamples pixels: the spread of
// a quarter of a million is as sure as that of millions, and a large
// picture's millions cost the calibration more than its spots do.
constexpr int kNoiseStride = 3;
constexpr size_t kNoiseSamples = size_t(1) << 18;
// Every this many of the sample's values are kept for the spread below the
// mode (spreadBelowMode).
constexpr size_t kBelowModeStride = 4;

// The automatic threshold for a factor over the noise: that multiple, or
// kLeastAutoThreshold where it is lower.
double autoThreshold(double noiseFactor, double noise) {
    return std::max(kLeastAutoThreshold, noiseFactor * noise);
}

}  // namespace

Noise measureNoise(const DetectorSettings& settings, FramePictures& frames) {
    std::vector<double> smoothed, pixels;
    int stride = kNoiseStride;
    if (frames.size() > 0) {
        const cv::Mat& first = frames.frame(0);
        auto samples = [&](int s) {
            return size_t((first.rows + s - 1) / s) * size_t((first.cols + s - 1) / s) * frames.size();
        };
        while (samples(stride) > kNoiseSamples) ++stride;
        smoothed.reserve(samples(stride));
        pixels.reserve(samples(stride));
    }
    for (size_t f = 0; f < frames.size(); ++f) {
        const ContrastPictures& pictures = frames.at(f, settings.sigma, settings.bright);
        const cv::Mat& grey = pictures.grey;
        for (int y = 0; y < grey.rows; y += stride) {
            const BackgroundRow b = pictures.background.row(y);
            const float* s = pictures.smoothed.ptr<float>(y);
            forEachLevelRow(grey, cv::Rect(0, y, grey.cols, 1), [&](int, const auto* g, int from, int to) {
                for (int x = from; x < to; x += stride) {
                    smoothed.push_back(s[x]);
                    pixels.push_back(double(g[x]) - b.at(x));
                }
            });
        }
    }
    // The two spreads are independent: one on a helper thread.
    double pixel = 0;
    std::thread helper([&] { pixel = robustSpread(pixels); });
    // The spread below the mode only tells whether the particles crowd the
    // picture: every fourth value of the sample tells it as well.
    //
    // The smoothed picture is the frame smoothed in its own whole levels, less
    // a smooth background: where the noise is near one level, its values
    // bunch at whole-level steps. The histogram's peak would fall on one of
    // them, and the median deviations of the whole and of the side below
    // the mode would be whole steps or fractions of one. Spread evenly over
    // the step they were rounded from (by a fixed sequence, so that the same
    // input gives the same figure), they are a smooth sample again; the
    // ratio of the two spreads measured on it is the crowding, and the quiet
    // noise is the whole spread over that ratio.
    std::vector<double> belowMode;
    belowMode.reserve(smoothed.size() / kBelowModeStride + 1);
    for (size_t i = 0; i < smoothed.size(); i += kBelowModeStride) {
        const double golden = 0.6180339887498949 * double(i / kBelowModeStride);
        belowMode.push_back(smoothed[i] + (golden - std::floor(golden)) - 0.5);
    }
    std::vector<double> whole = belowMode;
    const double smoothWhole = robustSpread(whole);
    const double spread = robustSpread(smoothed);
    const double smoothQuiet = spreadBelowMode(belowMode, smoothWhole);
    const double quiet = smoothWhole > 0 && smoothQuiet > 0 ? spread * smoothQuiet / smoothWhole : spread;
    helper.join();
    return Noise{spread, pixel, quiet};
}

bool showsNothing(const cv::Mat& levels) {
    if (levels.empty()) return true;
    double lowest = 0, highest = 0;
    cv::minMaxLoc(levels, &lowest, &highest);
    return highest - lowest <= kLeastAutoThreshold;
}

Calibration calibrate(const std::vector<cv::Mat>& frames, const DetectorSettings& base,
                      std::optional<double> sigma, std::optional<double> threshold) {
    FramePictures pictures(frames);
    return calibrate(pictures, base, sigma, threshold);
}

namespace {

// One measurement of the spots' size, from a starting size: the
// calibration as it then stands, with the settings it leads to, and each
// frame's spots found at the size last measured with.
struct SizeRun {
    Calibration c;
    DetectorSettings settings;
    std::vector<std::vector<Spot>> spots;
    bool showsSize = false;  // the spots showed a size
};

SizeRun measureSize(FramePictures& frames, const DetectorSettings& base, double start, bool givenSize,
                    std::optional<double> threshold) {
    SizeRun run{Calibration{}, base, std::vector<std::vector<Spot>>(frames.size())};
    Calibration& c = run.c;
    DetectorSettings& settings = run.settings;
    c.sigma = start;
    settings.sigma = c.sigma;

    auto chooseThreshold = [&] {
        // Measured with the settings that stand from here on: the last
        // measurement is also the one the pixel noise is taken from.
        const Noise noise = measureNoise(settings, frames);
        c.noise = noise.smoothed;
        c.pixelNoise = noise.pixel;
        c.quietNoise = noise.quiet;
        c.thresholdAuto = !threshold.has_value();
        c.threshold = threshold.value_or(autoThreshold(kNoiseFactor, c.noise));
        settings.threshold = c.threshold;
    };
    chooseThreshold();
    if (givenSize) return run;

    // Measure the spots at the current size and adopt what they show,
    // until it settles: the weighted moment reads true when the weight
    // matches. Each frame's spots and their moments are found two frames
    // at a time, and gathered in the frames' order.
    SpotDetector detectors[2] = {SpotDetector(settings), SpotDetector(settings)};
    std::vector<std::vector<std::pair<float, double>>> frameMoments(frames.size());
    for (int round = 0; round < kSizeRounds; ++round) {
        std::vector<double> moments;
        std::vector<std::pair<float, double>> byPeak;
        for (SpotDetector& d : detectors) d.setSettings(settings);
        frames.eachOnTwoThreads(settings.sigma, settings.bright, [&](size_t f, size_t worker, const auto& p) {
            SpotDetector& d = detectors[worker];
            d.detect(p, run.spots[f]);
            frameMoments[f].clear();
            for (const Spot& s : run.spots[f]) {
                const RefinedCentre r = d.refineAt(s.x, s.y, {}, true);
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
        // Too few spots, or pure noise, show no size; noise through a
        // video's compression shows one that keeps shrinking to the
        // smallest measured.
        run.showsSize = c.sigma > kSmallestSigma;
        settings.sigma = c.sigma;
        chooseThreshold();
        if (round > 0 && std::abs(c.sigma - before) < kSizeSettled * before) break;
    }
    return run;
}

// Whether the spots come close together often enough to be pieces of
// larger particles: a kCloseShare of them or more have another within
// kCloseSigmas of their size. Spread-out particles, which cannot be, are
// spared a second measurement.
bool oftenClose(const SizeRun& run) {
    const double within = kCloseSigmas * run.c.sigma;
    SpotGrid grid;
    size_t spots = 0, close = 0;
    for (const std::vector<Spot>& frame : run.spots) {
        grid.build(frame, within);
        for (size_t j = 0; j < frame.size(); ++j)
            close += grid.anyWithin(frame, frame[j].x, frame[j].y, within, j);
        spots += frame.size();
    }
    return spots >= kLeastSpots && double(close) >= kCloseShare * double(spots);
}

// Whether the spots of `narrow` are pieces of those of `wide`: at least
// half of the wide spots that cover any narrow spot, within kPieceReach of
// the wide size, cover two or more.
bool piecesOf(const SizeRun& narrow, const SizeRun& wide) {
    const double reach = kPieceReach * wide.c.sigma;
    SpotGrid grid;
    size_t covering = 0, several = 0;
    for (size_t f = 0; f < wide.spots.size() && f < narrow.spots.size(); ++f) {
        grid.build(narrow.spots[f], reach);
        for (const Spot& w : wide.spots[f]) {
            const size_t pieces = grid.countWithin(narrow.spots[f], w.x, w.y, reach);
            covering += pieces > 0;
            several += pieces > 1;
        }
    }
    return covering >= kLeastSpots && 2 * several >= covering;
}

// The first frames that show fewer than a kQuietShare-th of the most spots
// a frame shows, where that is at least kQuietLeast.
size_t quietFramesAtStart(const SizeRun& run) {
    size_t most = 0;
    for (const std::vector<Spot>& frame : run.spots) most = std::max(most, frame.size());
    if (most < kQuietLeast) return 0;
    size_t quiet = 0;
    while (quiet < run.spots.size() && run.spots[quiet].size() * kQuietShare < most) ++quiet;
    return quiet;
}

// The median of SpotDetector::fitResidual over the spots the frames show
// at `settings` with no other spot near enough to lend its light to their
// windows; 0 with fewer than kLeastFitSpots such spots.
double fitNoise(FramePictures& frames, const DetectorSettings& settings) {
    const double apart = 2.0 * refineRadius(settings.sigma) + 1;
    SpotDetector detectors[2] = {SpotDetector(settings), SpotDetector(settings)};
    std::vector<std::vector<double>> residuals(frames.size());
    frames.eachOnTwoThreads(settings.sigma, settings.bright, [&](size_t f, size_t worker, const auto& p) {
        SpotDetector& d = detectors[worker];
        std::vector<Spot> spots;
        d.detect(p, spots);
        SpotGrid grid;
        grid.build(spots, apart);
        for (size_t j = 0; j < spots.size(); ++j) {
            if (grid.anyWithin(spots, spots[j].x, spots[j].y, apart, j)) continue;
            const double r = d.fitResidual(spots[j].x, spots[j].y);
            if (r > 0) residuals[f].push_back(r);
        }
    });
    std::vector<double> all;
    for (const std::vector<double>& r : residuals) all.insert(all.end(), r.begin(), r.end());
    return all.size() >= kLeastFitSpots ? upperMedian(all) : 0.0;
}

}  // namespace

Calibration calibrate(FramePictures& frames, const DetectorSettings& base, std::optional<double> sigma,
                      std::optional<double> threshold) {
    SizeRun run = measureSize(frames, base, sigma.value_or(kStartSigma), sigma.has_value(), threshold);
    if (!sigma && run.c.sigmaMeasured && oftenClose(run)) {
        // A bead seen in bright field (a dark ring round a bright centre)
        // also has a size of its own at its ring's width: measured from a
        // small start, the size settles there, and every bead is found as
        // a few spots round its ring. Measured again from a wide start, it
        // settles on the beads' whole size, where each bead is one spot
        // that covers the pieces of its ring.
        SizeRun wide = measureSize(frames, base, kWideStartSigma, false, threshold);
        if (wide.c.sigmaMeasured && wide.c.sigma > kOtherSize * run.c.sigma && piecesOf(run, wide))
            run = std::move(wide);
    }
    Calibration& c = run.c;
    DetectorSettings& settings = run.settings;
    // Whether the frames show the sample is told by measuring its spots'
    // size, also where the size is given: spots found at a given size in
    // noise (as a video's compression leaves it in dark frames) prove
    // nothing.
    const SizeRun shown = sigma ? measureSize(frames, base, kStartSigma, false, threshold) : SizeRun{};
    const SizeRun& measured = sigma ? shown : run;
    c.quietFrames = quietFramesAtStart(measured);
    c.showsSpots = measured.showsSize;
    // The extrema at the settings that stand, found once for both choices.
    const std::vector<FrameExtrema> extrema = findExtrema(settings, frames, c.noise);
    if (!threshold && frames.size() > 0) {
        c.noiseFactor = thresholdFactor(extrema, settings.sigma, frames.frame(0).size(), kNoiseFactor);
        if (c.noiseFactor == kNoiseFactor) {
            const std::vector<double> noisePeaks = noiseMinima(extrema, settings.sigma, kNoiseFactor);
            c.noiseFactor = noiseTailFactor(noisePeaks, kNoiseFactor);
            if (c.noiseFactor == kNoiseFactor)
                c.noiseFactor =
                    noiseBandFactor(extrema, noisePeaks, settings.sigma, frames.frame(0).size(), kNoiseFactor);
        }
        c.threshold = autoThreshold(c.noiseFactor, c.noise);
    }
    c.otherPolarity = otherPolarityDominates(extrema);
    settings.threshold = c.threshold;
    c.fitNoise = fitNoise(frames, settings);
    c.splitNoise = std::max(c.pixelNoise, c.fitNoise);
    return c;
}

}  // namespace halvex
