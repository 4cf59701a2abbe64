// Stuck camera pixels are told from particles, found and mended.
#include <gtest/gtest.h>

#include <algorithm>

#include "analysis/pixel_defects.h"
#include "tests/analysis/spot_frames.h"

namespace halvex {
namespace {

using testing::renderSpots;
using testing::Scene;
using testing::TestSpot;

struct StuckPixel {
    cv::Point at;
    double offset;        // levels added to what the camera sees there (dead pixels: below 0)
    int everyFrames = 1;  // 1: stuck in every frame; 2: in every second one only (a flicker)
};

int levelAt(const cv::Mat& m, cv::Point p) {
    return m.type() == CV_8UC1 ? m.at<uint8_t>(p) : m.at<uint16_t>(p);
}

void addTo(cv::Mat& m, cv::Point p, double offset) {
    const double v = std::clamp(levelAt(m, p) + offset, 0.0, m.type() == CV_8UC1 ? 255.0 : 65535.0);
    if (m.type() == CV_8UC1)
        m.at<uint8_t>(p) = uint8_t(v);
    else
        m.at<uint16_t>(p) = uint16_t(v);
}

// Noisy frames with moving spots, spots that stay put (the narrowest
// tracked and a usual one: their light falls on their neighbours, as no
// stuck pixel's does), and stuck pixels.
std::vector<cv::Mat> framesWith(const std::vector<StuckPixel>& stuck, int count, bool wide, double noise) {
    std::vector<cv::Mat> frames;
    for (int k = 0; k < count; ++k) {
        Scene scene;
        scene.width = 120;
        scene.height = 90;
        scene.noise = noise;
        scene.wide = wide;
        scene.level = wide ? 1200 : 120;
        scene.seed = uint64_t(k + 7);
        std::vector<TestSpot> spots;
        for (int i = 0; i < 5; ++i) spots.push_back({15.0 + 20 * i + 1.3 * k, 20.0 + 4 * i, 1.6, 30});
        spots.push_back({30.2, 60.4, 0.8, 60});  // still and narrow
        spots.push_back({70.0, 70.0, 1.6, 30});  // still
        cv::Mat frame = renderSpots(scene, spots);
        for (const StuckPixel& s : stuck)
            if (k % s.everyFrames == 0) addTo(frame, s.at, wide ? 10 * s.offset : s.offset);
        frames.push_back(frame);
    }
    return frames;
}

std::vector<cv::Point> sorted(std::vector<cv::Point> points) {
    std::sort(points.begin(), points.end(),
              [](cv::Point a, cv::Point b) { return a.y < b.y || (a.y == b.y && a.x < b.x); });
    return points;
}

TEST(PixelDefects, FindsThePixelsThatStayAloneAndNoParticle) {
    const std::vector<StuckPixel> stuck = {
        {{10, 10}, 120},      // hot
        {{50, 40}, -90},      // dead
        {{80, 55}, 40},       // warm: a tenth of a hot one's step, well above the noise
        {{33, 60}, 100},      // hot, beside the narrow still spot
        {{100, 30}, 120, 2},  // in every second frame only: not stuck
        {{1, 45}, 120},       // on the edge, where its neighbours are not all known
    };
    const std::vector<cv::Point> expected = sorted({{10, 10}, {50, 40}, {80, 55}, {33, 60}});
    struct Case {
        const char* name;
        bool wide;
        double noise;
        int frames;
        bool found;
    };
    for (const Case& c : {Case{"8-bit", false, 3, 5, true}, Case{"16-bit", true, 30, 5, true},
                          Case{"noiseless", false, 0, 5, true}, Case{"two frames", false, 3, 2, false}}) {
        SCOPED_TRACE(c.name);
        const std::vector<cv::Mat> frames = framesWith(stuck, c.frames, c.wide, c.noise);
        EXPECT_EQ(sorted(PixelDefects::find(frames).pixels()), c.found ? expected : std::vector<cv::Point>{});
        // The same frames without the stuck pixels show none.
        EXPECT_TRUE(PixelDefects::find(framesWith({}, c.frames, c.wide, c.noise)).empty());
    }
}

TEST(PixelDefects, MendingPutsTheNeighboursMeanInTheirPlace) {
    std::vector<cv::Mat> frames = framesWith({{{10, 10}, 120}, {{50, 40}, -90}}, 5, false, 3);
    const PixelDefects defects = PixelDefects::find(frames);
    ASSERT_EQ(defects.pixels().size(), 2u);
    cv::Mat frame = frames[0].clone();
    defects.mend(frame);
    for (const cv::Point p : defects.pixels()) {
        const int sum = levelAt(frames[0], p + cv::Point(1, 0)) + levelAt(frames[0], p - cv::Point(1, 0)) +
                        levelAt(frames[0], p + cv::Point(0, 1)) + levelAt(frames[0], p - cv::Point(0, 1));
        EXPECT_EQ(levelAt(frame, p), (sum + 2) / 4);
        addTo(frame, p, double(levelAt(frames[0], p) - levelAt(frame, p)));
    }
    // Nothing else moved.
    EXPECT_EQ(cv::countNonZero(frame != frames[0]), 0);
    // A frame of another size or kind is left alone.
    cv::Mat other(40, 40, CV_8UC1, cv::Scalar(9));
    defects.mend(other);
    EXPECT_EQ(cv::countNonZero(other != 9), 0);
}

}  // namespace
}  // namespace halvex
