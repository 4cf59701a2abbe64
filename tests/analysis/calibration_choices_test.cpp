// What the calibration chooses beyond the spot size: how far the threshold
// may go down, and whether the particles look of the other polarity.
#include "analysis/polarity_check.h"
#include "analysis/threshold_factor.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "analysis/calibrate.h"
#include "analysis/robust_spread.h"
#include "tests/analysis/spot_frames.h"

namespace halvex {
namespace {

using testing::renderSpots;
using testing::Scene;
using testing::TestSpot;

// Noisy frames of bright spots of sigma 1.3 on a grid with a little jitter.
struct Grid {
    double contrast = 40;  // 0: noise alone
    int frames = 3;
    double spacing = 16;  // 20 x 15 spots, this far apart
    double noise = 5;
    uint64_t jitterSeed = 11, noiseSeed = 100;
    double slope = 0.2;  // grey levels per column of uneven light
    double sigma = 1.3;
};

// The frames of `grid`, with `others` in each; `placed` receives each
// frame's grid spots.
std::vector<cv::Mat> gridFrames(const Grid& grid, const std::vector<TestSpot>& others = {},
                                std::vector<std::vector<TestSpot>>* placed = nullptr) {
    std::vector<cv::Mat> frames;
    std::mt19937_64 random(grid.jitterSeed);
    std::uniform_real_distribution<double> jitter(-2.0, 2.0);
    const double half = grid.spacing / 2;
    for (int f = 0; f < grid.frames; ++f) {
        std::vector<TestSpot> spots;
        if (grid.contrast > 0)
            for (int i = 0; i < 20; ++i)
                for (int j = 0; j < 15; ++j)
                    spots.push_back(TestSpot{half + grid.spacing * i + jitter(random),
                                             half + grid.spacing * j + jitter(random), grid.sigma,
                                             grid.contrast});
        if (placed) placed->push_back(spots);
        spots.insert(spots.end(), others.begin(), others.end());
        Scene scene;
        scene.width = int(20 * grid.spacing);
        scene.height = int(15 * grid.spacing);
        scene.noise = grid.noise;
        scene.slope = grid.slope;
        scene.bright = true;
        scene.seed = grid.noiseSeed + uint64_t(f);
        frames.push_back(renderSpots(scene, spots));
    }
    return frames;
}

// Three frames of photon noise alone: few photons a pixel (10, at 1.9 grey
// levels each), so the noise is skewed towards bright values, as a dim
// fluorescence recording's is.
std::vector<cv::Mat> photonNoiseFrames() {
    std::vector<cv::Mat> frames;
    std::mt19937_64 random(5);
    std::poisson_distribution<int> photons(10.0);
    for (int f = 0; f < 3; ++f) {
        cv::Mat grey(240, 320, CV_8UC1);
        for (int r = 0; r < grey.rows; ++r)
            for (int c = 0; c < grey.cols; ++c)
                grey.at<uint8_t>(r, c) = uint8_t(std::min(255L, std::lround(20 + 1.9 * photons(random))));
        frames.push_back(grey);
    }
    return frames;
}

// The extrema of frames of bright spots of sigma 1.3, in noise units.
std::vector<FrameExtrema> brightExtrema(const std::vector<cv::Mat>& frames) {
    DetectorSettings settings;
    settings.sigma = 1.3;
    settings.bright = true;
    FramePictures pictures(frames);
    const double noise = measureNoise(settings, pictures).smoothed;
    return findExtrema(settings, pictures, noise);
}

TEST(ThresholdFactor, DropsOnlyWhereFaintParticlesOutnumberTheNoise) {
    struct Case {
        const char* what;
        std::vector<cv::Mat> frames;
        bool lowered;
    };
    // Noise alone and clear spots keep the usual factor; spots whose
    // smoothed peaks stand about four noise units high lower it. Skewed
    // noise has more bright maxima than dark minima, but none of them
    // lasts from frame to frame: it keeps the usual factor too.
    const Case cases[] = {{"noise", gridFrames(Grid{.contrast = 0}), false},
                          {"clear spots", gridFrames(Grid{.contrast = 40}), false},
                          {"faint spots", gridFrames(Grid{.contrast = 9.5}), true},
                          {"photon noise", photonNoiseFrames(), false}};
    for (const Case& c : cases) {
        const std::vector<cv::Mat>& frames = c.frames;
        const double factor = thresholdFactor(brightExtrema(frames), 1.3, frames[0].size(), kNoiseFactor);
        if (c.lowered) {
            EXPECT_LT(factor, kNoiseFactor) << c.what;
            EXPECT_GE(factor, kLowestNoiseFactor) << c.what;
        } else {
            EXPECT_EQ(factor, kNoiseFactor) << c.what;
        }

        // The calibration applies it, and says so.
        DetectorSettings base;
        base.bright = true;
        const Calibration cal = calibrate(frames, base, 1.3, std::nullopt);
        EXPECT_EQ(cal.noiseFactor, factor) << c.what;
        EXPECT_DOUBLE_EQ(cal.threshold, factor * cal.noise) << c.what;
    }
}

TEST(ThresholdFactor, LowerThresholdFindsMoreOfTheFaintSpots) {
    const std::vector<cv::Mat> frames = gridFrames(Grid{.contrast = 9.5});
    DetectorSettings base;
    base.bright = true;
    const Calibration cal = calibrate(frames, base, 1.3, std::nullopt);
    ASSERT_LT(cal.noiseFactor, kNoiseFactor);
    DetectorSettings usual = base, lowered = base;
    usual.sigma = lowered.sigma = 1.3;
    usual.threshold = kNoiseFactor * cal.noise;
    lowered.threshold = cal.threshold;
    SpotDetector atUsual(usual), atLowered(lowered);
    std::vector<Spot> a, b;
    size_t foundUsual = 0, foundLowered = 0;
    for (const cv::Mat& f : frames) {
        atUsual.detect(f, a);
        atLowered.detect(f, b);
        foundUsual += a.size();
        foundLowered += b.size();
    }
    // 300 spots a frame: the lower threshold finds clearly more, and not
    // more than there are (noise maxima would show as an excess).
    EXPECT_GT(foundLowered, foundUsual + foundUsual / 10);
    EXPECT_LE(foundLowered, size_t(3 * 300 * 1.05));
}

// The frames coded as JPEG pictures of `quality` (0..100) and decoded
// again, as a camera's MJPEG recording holds them.
std::vector<cv::Mat> throughJpeg(const std::vector<cv::Mat>& frames, int quality) {
    std::vector<cv::Mat> out;
    for (const cv::Mat& f : frames) {
        std::vector<uint8_t> bytes;
        cv::imencode(".jpg", f, bytes, {cv::IMWRITE_JPEG_QUALITY, quality});
        out.push_back(cv::imdecode(bytes, cv::IMREAD_GRAYSCALE));
    }
    return out;
}

// Clear spots on a grid, in noise that coarse JPEG compression left in a
// few peaks, raise the factor, and the raised threshold finds the spots
// without most of the stray ones the usual threshold finds. Plain noise, and
// dark specks of dirt that stay from frame to frame, keep the usual factor.
TEST(ThresholdFactor, RisesOverNoiseThatCompressionLeftInPeaks) {
    // Dark specks midway between the spots, at the same places in every
    // frame.
    std::vector<TestSpot> dirt;
    for (int k = 0; k < 40; ++k)
        dirt.push_back(TestSpot{24.0 + 24 * (k % 19), 24.0 + 24 * (k * 7 % 14), 1.3, -40});
    // Five larger frames of clearer spots, a little farther apart.
    const Grid larger{
        .contrast = 50, .frames = 5, .spacing = 24, .noise = 4, .jitterSeed = 12, .noiseSeed = 200};
    std::vector<std::vector<TestSpot>> placed;
    const std::vector<cv::Mat> compressed = throughJpeg(gridFrames(larger, {}, &placed), 15);
    struct Case {
        const char* what;
        std::vector<cv::Mat> frames;
        bool raised;
    };
    const Case cases[] = {{"plain noise", gridFrames(larger), false},
                          {"compressed noise", compressed, true},
                          {"dirt that stays", gridFrames(larger, dirt), false}};
    DetectorSettings base;
    base.bright = true;
    for (const Case& c : cases) {
        const double factor = noiseTailFactor(noiseMinima(brightExtrema(c.frames), 1.3, kNoiseFactor), kNoiseFactor);
        if (c.raised) {
            EXPECT_GT(factor, kNoiseFactor) << c.what;
            EXPECT_LE(factor, kHighestFactorShare * kNoiseFactor) << c.what;
            // The calibration applies it.
            EXPECT_EQ(calibrate(c.frames, base, 1.3, std::nullopt).noiseFactor, factor) << c.what;
        } else {
            EXPECT_EQ(factor, kNoiseFactor) << c.what;
        }
    }

    // The raised threshold finds every spot and few of the strays that the
    // usual one finds in the compressed noise.
    const Calibration cal = calibrate(compressed, base, 1.3, std::nullopt);
    DetectorSettings usual = base, raised = base;
    usual.sigma = raised.sigma = 1.3;
    usual.threshold = kNoiseFactor * cal.noise;
    raised.threshold = cal.threshold;
    auto count = [&](const DetectorSettings& settings, size_t& found, size_t& strays) {
        SpotDetector detector(settings);
        std::vector<Spot> spots;
        found = strays = 0;
        for (size_t f = 0; f < compressed.size(); ++f) {
            detector.detect(compressed[f], spots);
            for (const Spot& s : spots) {
                bool onSpot = false;
                for (const TestSpot& p : placed[f]) onSpot = onSpot || std::hypot(s.x - p.x, s.y - p.y) < 3;
                (onSpot ? found : strays)++;
            }
        }
    };
    size_t foundUsual, straysUsual, foundRaised, straysRaised;
    count(usual, foundUsual, straysUsual);
    count(raised, foundRaised, straysRaised);
    EXPECT_GE(straysUsual, 10u);
    EXPECT_LE(2 * straysRaised, straysUsual);
    EXPECT_EQ(foundRaised, 5u * 300u);
    EXPECT_EQ(foundUsual, 5u * 300u);
}

// Clear spots far apart in plain noise raise the factor: the bands just
// above the usual one hold noise maxima and no lasting ones, and the
// raised threshold still finds every spot. Spots whose peaks
// stand not far above the usual threshold keep it (a frame's noise would
// take some of them below a raised one), and so does noise alone.
TEST(ThresholdFactor, RisesWhereClearParticlesStandFarAboveTheNoise) {
    const Grid sparse{.contrast = 40,
                      .frames = 5,
                      .spacing = 40,
                      .noise = 5,
                      .jitterSeed = 13,
                      .noiseSeed = 300,
                      .slope = 0.05};
    std::vector<std::vector<TestSpot>> placed;
    const std::vector<cv::Mat> clear = gridFrames(sparse, {}, &placed);
    Grid near = sparse;
    near.contrast = 13;
    Grid none = sparse;
    none.contrast = 0;
    struct Case {
        const char* what;
        std::vector<cv::Mat> frames;
        bool raised;
    };
    const Case cases[] = {{"clear spots", clear, true},
                          {"spots near the threshold", gridFrames(near), false},
                          {"noise alone", gridFrames(none), false}};
    DetectorSettings base;
    base.bright = true;
    for (const Case& c : cases) {
        const std::vector<FrameExtrema> extrema = brightExtrema(c.frames);
        const double factor = noiseBandFactor(extrema, noiseMinima(extrema, 1.3, kNoiseFactor), 1.3,
                                              c.frames[0].size(), kNoiseFactor);
        const Calibration cal = calibrate(c.frames, base, 1.3, std::nullopt);
        if (c.raised) {
            EXPECT_GT(factor, kNoiseFactor) << c.what;
            EXPECT_LE(factor, kHighestFactorShare * kNoiseFactor) << c.what;
            EXPECT_EQ(cal.noiseFactor, factor) << c.what;
        } else {
            EXPECT_EQ(factor, kNoiseFactor) << c.what;
        }
    }

    // Each spot's peak stands far above the raised threshold: every one
    // is found in every frame.
    const Calibration cal = calibrate(clear, base, 1.3, std::nullopt);
    DetectorSettings raised = base;
    raised.sigma = 1.3;
    raised.threshold = cal.threshold;
    SpotDetector detector(raised);
    std::vector<Spot> spots;
    for (size_t f = 0; f < clear.size(); ++f) {
        detector.detect(clear[f], spots);
        size_t found = 0;
        for (const TestSpot& p : placed[f]) {
            bool hit = false;
            for (const Spot& s : spots) hit = hit || std::hypot(s.x - p.x, s.y - p.y) < 3;
            found += hit;
        }
        EXPECT_EQ(found, placed[f].size()) << "frame " << f;
    }
}

// Bright spots looked for as dark ones (and the reverse) are mostly of the
// other polarity; noise alone, and the right polarity, are not.
TEST(OtherPolarity, ShowsWhenTheClearSpotsAreOfTheOtherKind) {
    struct Case {
        const char* what;
        std::vector<cv::Mat> frames;
        bool lookForBright;
        bool other;
    };
    const Case cases[] = {{"bright spots as bright", gridFrames(Grid{.contrast = 40}), true, false},
                          {"bright spots as dark", gridFrames(Grid{.contrast = 40}), false, true},
                          {"noise as dark", gridFrames(Grid{.contrast = 0}), false, false},
                          {"photon noise as dark", photonNoiseFrames(), false, false}};
    for (const Case& c : cases) {
        DetectorSettings base;
        base.bright = c.lookForBright;
        const Calibration cal = calibrate(c.frames, base, 1.3, std::nullopt);
        EXPECT_EQ(cal.otherPolarity, c.other) << c.what;
    }
}

// Particles add contrast of one sign only: below the contrast's mode lies
// the noise alone, however much of the sample their light widens.
TEST(Crowding, TheSpreadBelowTheModeIsTheNoiseAlone) {
    struct Case {
        const char* what;
        double lit;  // share of the values with a particle's light added
    };
    for (const Case& c : {Case{"noise alone", 0.0}, Case{"a few particles", 0.05}, Case{"crowded", 0.6}}) {
        std::mt19937_64 random(7);
        std::normal_distribution<double> noise(0.0, 2.0);
        std::exponential_distribution<double> light(1.0 / 15);
        std::bernoulli_distribution lit(c.lit);
        std::vector<double> values;
        for (int i = 0; i < 50000; ++i) values.push_back(noise(random) + (lit(random) ? light(random) : 0.0));
        std::vector<double> whole = values;
        const double spread = robustSpread(whole);
        const double below = spreadBelowMode(values, spread);
        // Light barely above the noise, under the mode, widens it a little.
        EXPECT_NEAR(below, 2.0, 0.3) << c.what;
        if (c.lit > 0.5)
            EXPECT_GT(spread, kCrowdedSpread * below) << c.what;
        else
            EXPECT_LT(spread, 1.1 * below) << c.what;
    }
    // Too few values below the mode to measure: the whole spread stands.
    std::vector<double> few = {1.0, 2.0, 2.0, 2.0, 3.0};
    EXPECT_EQ(spreadBelowMode(few, 1.0), 1.0);
}

// Wide spots a few radii apart fill most of the picture with their light;
// spots far apart leave most of it to the noise.
TEST(Crowding, ShowsWhereTheSpotsCrowdThePicture) {
    struct Case {
        const char* what;
        Grid grid;
        bool crowded;
    };
    const Case cases[] = {
        {"spots apart", Grid{.contrast = 40}, false},
        // Smoothed, noise this low spans about one grey level, and on flat
        // light the smoothed values bunch at whole-level steps.
        {"spots apart, noise near one level", Grid{.contrast = 40, .spacing = 24, .noise = 2.5, .slope = 0},
         false},
        {"wide spots a few radii apart", Grid{.contrast = 40, .spacing = 12, .sigma = 3}, true}};
    for (const Case& c : cases) {
        DetectorSettings base;
        base.bright = true;
        const Calibration cal = calibrate(gridFrames(c.grid), base, std::nullopt, std::nullopt);
        EXPECT_EQ(cal.crowded(), c.crowded)
            << c.what << ": spread " << cal.noise << ", below " << cal.quietNoise;
    }
}

}  // namespace
}  // namespace halvex
