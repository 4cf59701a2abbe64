// The decoding thread and the consumer share the finding of each frame's
// spots; whichever finds them, a frame's spots are the detector's own for
// that frame, and frames come in order with unreadable ones reported.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "analysis/frame_prefetch.h"
#include "tests/analysis/spot_frames.h"

namespace halvex {
namespace {

using testing::MemoryFrameSource;
using testing::renderSpots;
using testing::Scene;
using testing::TestSpot;

std::vector<cv::Mat> movingSpots(int frames) {
    std::vector<cv::Mat> out;
    for (int k = 0; k < frames; ++k) {
        Scene scene;
        scene.noise = 3;
        scene.seed = uint64_t(k + 1);
        std::vector<TestSpot> spots;
        for (int i = 0; i < 6; ++i) spots.push_back({20.0 + 22 * i + 0.3 * k, 30.0 + 9 * i, 1.6, 30});
        // Two touching spots, drawn out along x: the elongated-spot split.
        spots.push_back({60.0 + 0.2 * k, 95, 1.6, 30});
        spots.push_back({62.6 + 0.2 * k, 95, 1.6, 30});
        out.push_back(renderSpots(scene, spots));
    }
    return out;
}

TEST(FramePrefetch, EachFramesSpotsAreTheDetectorsWhoeverFindsThem) {
    constexpr int kFrames = 24;
    const std::vector<cv::Mat> frames = movingSpots(kFrames);
    DetectorSettings settings;
    settings.sigma = 1.6;
    settings.threshold = 8;
    constexpr double kPixelNoise = 3;
    // The spots each frame must come with.
    SpotDetector reference(settings);
    std::vector<std::vector<Spot>> expected(kFrames);
    for (int k = 0; k < kFrames; ++k) {
        reference.detect(frames[size_t(k)], expected[size_t(k)]);
        reference.splitElongated(expected[size_t(k)], kPixelNoise);
    }
    // A slow consumer leaves the finding to the decoding thread, a quick one
    // does most of it itself. Frames 24 and 25 are past the source's end:
    // they come with their failure.
    for (const int pauseMs : {0, 3}) {
        SCOPED_TRACE(pauseMs);
        MemoryFrameSource source(frames);
        const PixelDefects none;
        FramePrefetch prefetch(source, 2, 1, kFrames + 2, settings, kPixelNoise, none, 0.0, 4);
        int64_t want = 2;
        while (PreparedFrame* frame = prefetch.next()) {
            ASSERT_EQ(frame->index, want);
            if (want < kFrames) {
                ASSERT_TRUE(frame->status.ok()) << frame->status.message();
                const std::vector<Spot>& spots = expected[size_t(want)];
                ASSERT_EQ(frame->spots.size(), spots.size());
                for (size_t i = 0; i < spots.size(); ++i) {
                    EXPECT_EQ(frame->spots[i].x, spots[i].x);
                    EXPECT_EQ(frame->spots[i].y, spots[i].y);
                    EXPECT_EQ(frame->spots[i].area, spots[i].area);
                }
            } else {
                EXPECT_FALSE(frame->status.ok());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            prefetch.release();
            ++want;
        }
        EXPECT_EQ(want, kFrames + 2);
        EXPECT_TRUE(prefetch.status().ok());
    }
    // The touching pair was split: the frames hold 8 spots.
    EXPECT_EQ(expected[0].size(), 8u);
}

}  // namespace
}  // namespace halvex
