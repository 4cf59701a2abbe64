// The threshold follows the noise: what measures the noise, and how the
// factor moves with it.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/noise_follow.h"
#include "tests/analysis/spot_frames.h"

namespace halvex {
namespace {

using testing::renderSpots;
using testing::Scene;
using testing::TestSpot;

cv::Mat noisyFrame(double noise, bool withSpots, uint64_t seed = 1) {
    Scene scene;
    scene.width = 200;
    scene.height = 150;
    scene.noise = noise;
    scene.seed = seed;
    std::vector<TestSpot> spots;
    if (withSpots)
        for (int i = 0; i < 40; ++i) spots.push_back({10.0 + 18 * (i % 10), 15.0 + 35 * (i / 10), 1.6, 30});
    return renderSpots(scene, spots);
}

TEST(NoiseFollow, ThePixelStepScalesWithTheNoiseAndHardlyWithParticles) {
    const double step4 = meanPixelStep(noisyFrame(4, false)), step2 = meanPixelStep(noisyFrame(2, false));
    // Gaussian noise of spread s gives a step of spread s sqrt(5/4), whose
    // mean size is that times sqrt(2 / pi).
    EXPECT_NEAR(step4, 4 * std::sqrt(1.25) * std::sqrt(2 / M_PI), 0.2);
    EXPECT_NEAR(step2 / step4, 0.5, 0.03);
    // Forty spots of ten times the noise's contrast move it by a few per cent.
    EXPECT_NEAR(meanPixelStep(noisyFrame(4, true)) / step4, 1.0, 0.05);
    EXPECT_EQ(meanPixelStep(cv::Mat(3, 3, CV_8UC1, cv::Scalar(5))), 0.0);
    EXPECT_EQ(meanPixelStep(cv::Mat(20, 20, CV_32FC1, cv::Scalar(5))), 0.0);
}

TEST(NoiseFollow, TheFactorStaysWithinTheBandAndFollowsAFadeBeyondIt) {
    struct Case {
        const char* name;
        double (*step)(int frame);  // of frame 0, 1, ... against a reference of 1
        double least, most;         // the factor over frames 0..299
        double last;
    };
    const Case cases[] = {
        {"steady, with a key frame every 50",
         [](int k) { return k % 50 == 0 ? 20.0 : 1.0 + 0.1 * std::sin(k); }, 1.0, 1.0, 1.0},
        {"fading to half", [](int k) { return 1.0 - 0.5 * k / 299.0; }, 0.6, 1.0, 0.64},
        {"noise growing to twice", [](int k) { return 1.0 + k / 299.0; }, 1.0, 1.7, 1.65},
        {"a closed shutter from frame 100", [](int k) { return k < 100 ? 1.0 : 0.0; }, 1.0, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoiseFollower follower(1.0);
        double least = 1e9, most = 0, last = 0, previous = 1.0, largestJump = 0;
        for (int k = 0; k < 300; ++k) {
            last = follower.next(c.step(k));
            least = std::min(least, last);
            most = std::max(most, last);
            largestJump = std::max(largestJump, std::fabs(last - previous));
            previous = last;
        }
        EXPECT_GE(least, c.least);
        EXPECT_LE(most, c.most);
        EXPECT_NEAR(last, c.last, 0.1);
        // It moves on from 1 without a jump.
        EXPECT_LT(largestJump, 0.05);
    }
    // No reference, no following.
    NoiseFollower none(0.0);
    EXPECT_EQ(none.next(0.1), 1.0);
}

TEST(NoiseFollow, TheReferenceNeedsFramesThatAgree) {
    const std::vector<cv::Mat> steady = {noisyFrame(4, true, 1), noisyFrame(4, true, 2),
                                         noisyFrame(4, true, 3)};
    const double reference = noiseReference(steady);
    EXPECT_NEAR(reference / meanPixelStep(steady[0]), 1.0, 0.05);
    // A key frame that keeps the noise beside frames that flatten it.
    const std::vector<cv::Mat> keyed = {noisyFrame(4, true, 1), noisyFrame(1, true, 2),
                                        noisyFrame(1, true, 3)};
    EXPECT_EQ(noiseReference(keyed), 0.0);
    EXPECT_EQ(noiseReference({}), 0.0);
}

}  // namespace
}  // namespace halvex
