#include "tracker/extract_foreground.h"

#include <array>
#include <cstdlib>
#include <random>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "tests/tracker/tracker_fixtures.h"
#include "tracker/binary_median.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace halvex {
namespace {

using test::addSpot;
using test::greyFrame;
using test::kWhiteMaskBits;
using test::maskOf;

class ExtractForeground : public ::testing::Test {
protected:
    uint32_t extract(const cv::Mat& frame, uint32_t threshold = 132, bool dark = true) {
        return extractForeground(frame, foreground, mask, threshold, dark, scratch);
    }
    ForegroundScratch scratch;
    cv::Mat foreground{kImageHeight, kImageWidth, CV_8UC1, cv::Scalar(77)};
    cv::Mat mask = maskOf(kWhiteMaskBits);
};

TEST_F(ExtractForeground, UniformFrameIsEmptyAndOverwritesTheOutput) {
    EXPECT_EQ(extract(greyFrame(90)), 0u);
    EXPECT_EQ(cv::countNonZero(foreground), 0);
}

// A 5 x 5 spot 40 levels off a grey of 200: its 25 pixels pass the contrast
// test, and the 5 x 5 median keeps the 13 whose window holds 13 spot pixels.
TEST_F(ExtractForeground, SpotPolarityAndThreshold) {
    struct Case {
        int delta;
        bool dark;
        uint32_t threshold;
        uint32_t expected;
    };
    const Case cases[] = {
        {-40, true, 132, 13}, {-40, false, 132, 0}, {40, false, 132, 13}, {40, true, 132, 0},
        {-40, true, 0, 13},   {-40, true, 254, 13}, {-40, true, 255, 0},  {-40, true, 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "delta " << c.delta << " dark " << c.dark << " threshold " << c.threshold);
        cv::Mat frame = greyFrame(200);
        addSpot(frame, 300, 200, 5, c.delta);
        ASSERT_EQ(extract(frame, c.threshold, c.dark), c.expected);
        ASSERT_EQ(static_cast<uint32_t>(cv::countNonZero(foreground)), c.expected);
        if (c.expected == 13) {
            // The kept pixels: centre, its 3 x 3 ring and the four 2 px arms.
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const bool kept = std::abs(dx) + std::abs(dy) <= 2;
                    EXPECT_EQ(foreground.at<uint8_t>(200 + dy, 300 + dx), kept ? 255 : 0) << dx << "," << dy;
                }
        }
    }
}

// Dark one-pixel columns between brighter ones: far from the picture's edges
// the smoothed background is exactly their mean, so the dark columns differ
// from it by d. 11 levels square to 121 (not above 132), 12 to 144.
TEST_F(ExtractForeground, ElevenLevelsFailTwelvePass) {
    for (const int d : {11, 12}) {
        SCOPED_TRACE(d);
        cv::Mat frame = greyFrame(100);
        for (int c = 0; c < kImageWidth; c += 2) frame.col(c).setTo(100 + 2 * d);
        cv::Mat background;
        cv::GaussianBlur(frame, background, cv::Size(21, 21), 0, 0, cv::BORDER_REPLICATE);
        const cv::Rect inner(40, 40, 560, 400);
        double lo, hi;
        cv::minMaxLoc(background(inner), &lo, &hi);
        ASSERT_EQ(lo, 100 + d);  // the fixture's premise
        ASSERT_EQ(hi, 100 + d);

        extract(frame);
        const cv::Mat inside = foreground(inner);
        const int expected = d == 11 ? 0 : inner.area() / 2;
        EXPECT_EQ(cv::countNonZero(inside), expected);
        if (d == 12) {
            EXPECT_EQ(inside.at<uint8_t>(10, 1), 255);  // frame column 41: dark
            EXPECT_EQ(inside.at<uint8_t>(10, 0), 0);    // frame column 40: bright
        }
    }
}

// The median removes a line two pixels wide and keeps one three pixels wide
// (all three rows; two columns are trimmed at each end).
TEST_F(ExtractForeground, ThinLinesAndTheMedian) {
    for (const int width : {2, 3}) {
        SCOPED_TRACE(width);
        cv::Mat frame = greyFrame(200);
        frame(cv::Rect(300, 200, 60, width)).setTo(160);
        const uint32_t count = extract(frame);
        if (width == 2) {
            EXPECT_EQ(count, 0u);
        } else {
            EXPECT_EQ(count, 3u * 56u);
            EXPECT_EQ(cv::countNonZero(foreground(cv::Rect(302, 200, 56, 3))), 3 * 56);
        }
    }
}

// A cell is admitted when its float is greater than 0. The white cells are
// the subnormal 0x00FFFFFF; NaN and -0 are not greater than 0.
TEST_F(ExtractForeground, MaskCellsAdmitExactlyThePositiveFloats) {
    struct Case {
        uint32_t bits;
        bool admitted;
    };
    const Case cases[] = {
        {kWhiteMaskBits, true}, {0x00000001, true},  {0x3F800000, true},  {0x7F800000, true},
        {0x00000000, false},    {0x80000000, false}, {0xBF800000, false}, {0x7FC00000, false},
        {0xFFFFFFFF, false},    {0x80FFFFFF, false},
    };
    cv::Mat frame = greyFrame(200);
    addSpot(frame, 300, 200, 5, -40);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.bits);
        mask = maskOf(c.bits);
        EXPECT_EQ(extract(frame), c.admitted ? 13u : 0u);
    }
}

TEST_F(ExtractForeground, OnlyTheAdmittedRegionCounts) {
    cv::Mat frame = greyFrame(200);
    addSpot(frame, 100, 100, 5, -40);
    addSpot(frame, 500, 300, 5, -40);
    mask = maskOf(0);
    mask(cv::Rect(450, 250, 100, 100)).setTo(test::floatFromBits(kWhiteMaskBits));
    EXPECT_EQ(extract(frame), 13u);
    EXPECT_EQ(foreground.at<uint8_t>(300, 500), 255);
    EXPECT_EQ(foreground.at<uint8_t>(100, 100), 0);
}

#if defined(__SSE__)
// Some libraries switch the FPU to treat subnormals as zero; the mask's white
// cells must stay admitted regardless.
TEST_F(ExtractForeground, SubnormalWhiteSurvivesDenormalsAreZero) {
    cv::Mat frame = greyFrame(200);
    addSpot(frame, 300, 200, 5, -40);
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(saved | 0x0040 /* DAZ */ | 0x8000 /* FTZ */);
    volatile float white = test::floatFromBits(kWhiteMaskBits);
    const bool honoured = !(white > 0.0f);  // some virtual CPUs ignore the mode
    const uint32_t count = extract(frame);
    _mm_setcsr(saved);
    EXPECT_EQ(count, 13u);
    if (!honoured) GTEST_SKIP() << "this CPU ignores denormals-are-zero";
}
#endif

TEST_F(ExtractForeground, WrongPicturesGiveNothing) {
    const cv::Mat small(100, 100, CV_8UC1, cv::Scalar(0));
    EXPECT_EQ(extract(small), 0u);
    EXPECT_EQ(cv::countNonZero(foreground), 0);  // cleared, not left stale
    cv::Mat frame = greyFrame(200);
    addSpot(frame, 300, 200, 5, -40);
    mask = cv::Mat(kImageHeight, kImageWidth, CV_8UC1, cv::Scalar(255));
    EXPECT_EQ(extract(frame), 0u);
    cv::Mat tooSmall(10, 10, CV_8UC1, cv::Scalar(9));
    mask = maskOf(kWhiteMaskBits);
    EXPECT_EQ(extractForeground(frame, tooSmall, mask, 132, true, scratch), 0u);
    EXPECT_EQ(tooSmall.at<uint8_t>(0, 0), 9);
}

// The whole extraction against the literal route: float comparison for the
// mask, 0/255 pictures and a sorting median.
TEST_F(ExtractForeground, EqualsTheLiteralRouteOnRandomFrames) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 6; ++trial) {
        cv::Mat frame(kImageHeight, kImageWidth, CV_8UC1);
        cv::randu(frame, 60, 200);
        cv::GaussianBlur(frame, frame, cv::Size(7, 7), 0, 0, cv::BORDER_REPLICATE);
        for (int k = 0; k < 60; ++k)
            addSpot(frame, 3 + rng() % 634, 3 + rng() % 476, 1 + rng() % 7,
                    static_cast<int>(rng() % 121) - 60);
        cv::Mat floats(kImageHeight, kImageWidth, CV_32FC1);
        cv::randu(floats, -1, 1);
        mask = floats;
        const uint32_t threshold = std::array<uint32_t, 6>{0, 10, 132, 200, 254, 255}[trial];
        for (const bool dark : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "trial " << trial << " dark " << dark);
            cv::Mat background, d, q, c, k, a, expected;
            cv::GaussianBlur(frame, background, cv::Size(21, 21), 0, 0, cv::BORDER_REPLICATE);
            cv::subtract(dark ? background : frame, dark ? frame : background, d);
            cv::multiply(d, d, q);
            cv::threshold(q, c, threshold, 255, cv::THRESH_BINARY);
            cv::compare(mask, 0, k, cv::CMP_GT);
            cv::bitwise_and(c, k, a);
            cv::medianBlur(a, expected, 5);

            const uint32_t count = extract(frame, threshold, dark);
            EXPECT_EQ(count, static_cast<uint32_t>(cv::countNonZero(expected)));
            EXPECT_EQ(cv::norm(foreground, expected, cv::NORM_INF), 0.0);
        }
    }
}

// The majority vote equals the sorting median on any 0/255 picture,
// borders included, for small and odd sizes as well.
TEST(BinaryMedian, EqualsMedianBlurOnRandomPictures) {
    std::mt19937 rng(11);
    const cv::Size sizes[] = {{1, 1}, {2, 3}, {5, 5}, {4, 9}, {17, 6}, {640, 482}};
    for (const cv::Size size : sizes) {
        for (const double density : {0.1, 0.45, 0.5, 0.55, 0.9}) {
            SCOPED_TRACE(::testing::Message() << size << " density " << density);
            cv::Mat binary(size, CV_8UC1);
            std::bernoulli_distribution set(density);
            for (int r = 0; r < size.height; ++r)
                for (int c = 0; c < size.width; ++c) binary.at<uint8_t>(r, c) = set(rng) ? 1 : 0;
            cv::Mat expected, actual, votes;
            cv::medianBlur(binary * 255, expected, 5);
            binaryMedian5x5(binary, actual, votes);
            EXPECT_EQ(cv::norm(actual, expected, cv::NORM_INF), 0.0);
        }
    }
}

}  // namespace
}  // namespace halvex
