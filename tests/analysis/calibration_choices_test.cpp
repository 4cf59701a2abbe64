// What the calibration chooses beyond the spot size: how far the threshold
// may go down, and whether the particles look of the other polarity.
#include "analysis/polarity_check.h"
#include "analysis/threshold_factor.h"

#include <gtest/gtest.h>

#include "analysis/calibrate.h"
#include "tests/analysis/spot_frames.h"

namespace halvex {
namespace {

using testing::renderSpots;
using testing::Scene;
using testing::TestSpot;

// Three noisy frames of bright spots of one contrast, on a grid with a
// little jitter (none for contrast 0: noise alone).
std::vector<cv::Mat> gridFrames(double contrast) {
    std::vector<cv::Mat> frames;
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> jitter(-2.0, 2.0);
    for (uint64_t f = 0; f < 3; ++f) {
        std::vector<TestSpot> spots;
        if (contrast > 0)
            for (int i = 0; i < 20; ++i)
                for (int j = 0; j < 15; ++j)
                    spots.push_back(
                        TestSpot{8 + 16 * i + jitter(random), 8 + 16 * j + jitter(random), 1.3, contrast});
        Scene scene;
        scene.width = 320;
        scene.height = 240;
        scene.noise = 5;
        scene.bright = true;
        scene.seed = 100 + f;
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
    const Case cases[] = {{"noise", gridFrames(0), false},
                          {"clear spots", gridFrames(40), false},
                          {"faint spots", gridFrames(9.5), true},
                          {"photon noise", photonNoiseFrames(), false}};
    for (const Case& c : cases) {
        const std::vector<cv::Mat>& frames = c.frames;
        DetectorSettings settings;
        settings.sigma = 1.3;
        settings.bright = true;
        FramePictures pictures(frames);
        const double noise = measureNoise(settings, pictures).smoothed;
        const double factor = thresholdFactor(findExtrema(settings, pictures, noise), settings.sigma,
                                              frames[0].size(), kNoiseFactor);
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
    const std::vector<cv::Mat> frames = gridFrames(9.5);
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

// Bright spots looked for as dark ones (and the reverse) are mostly of the
// other polarity; noise alone, and the right polarity, are not.
TEST(OtherPolarity, ShowsWhenTheClearSpotsAreOfTheOtherKind) {
    struct Case {
        const char* what;
        std::vector<cv::Mat> frames;
        bool lookForBright;
        bool other;
    };
    const Case cases[] = {{"bright spots as bright", gridFrames(40), true, false},
                          {"bright spots as dark", gridFrames(40), false, true},
                          {"noise as dark", gridFrames(0), false, false},
                          {"photon noise as dark", photonNoiseFrames(), false, false}};
    for (const Case& c : cases) {
        DetectorSettings base;
        base.bright = c.lookForBright;
        const Calibration cal = calibrate(c.frames, base, 1.3, std::nullopt);
        EXPECT_EQ(cal.otherPolarity, c.other) << c.what;
    }
}

}  // namespace
}  // namespace halvex
