// The run-based blob labels against OpenCV's connected components: the same
// labels pixel for pixel, in the same order, on masks of every density and
// on the edges, also when one labeller sees mask after mask.
#include "analysis/blob_labels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <opencv2/imgproc.hpp>

namespace halvex {
namespace {

// A mask of `size` whose pixels are set with chance `density`, then grown
// by `grow` pixels (0: scattered pixels, more: blobs of many shapes).
cv::Mat randomMask(cv::Size size, double density, int grow, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::bernoulli_distribution on(density);
    cv::Mat mask(size, CV_8UC1);
    for (int y = 0; y < mask.rows; ++y)
        for (int x = 0; x < mask.cols; ++x) mask.at<uint8_t>(y, x) = on(random) ? 255 : 0;
    if (grow > 0) cv::dilate(mask, mask, cv::Mat(), cv::Point(-1, -1), grow);
    return mask;
}

TEST(BlobLabeller, LabelsAsConnectedComponentsDo) {
    struct Case {
        const char* what;
        cv::Mat mask;
    };
    cv::Mat empty = cv::Mat::zeros(48, 64, CV_8UC1), full(48, 64, CV_8UC1, cv::Scalar(255));
    cv::Mat diagonal = cv::Mat::zeros(40, 40, CV_8UC1), rings = cv::Mat::zeros(120, 160, CV_8UC1);
    for (int k = 0; k < 40; ++k) diagonal.at<uint8_t>(k, k) = diagonal.at<uint8_t>(39 - k, k) = 1;
    for (int k = 0; k < 12; ++k)
        cv::circle(rings, cv::Point(13 * k + 6, 10 * k + 5), 4 + k % 5, cv::Scalar(255), 1, cv::LINE_8);
    const Case cases[] = {
        {"empty", empty},
        {"full", full},
        {"one pixel wide", randomMask({1, 57}, 0.4, 0, 1)},
        {"one pixel high", randomMask({57, 1}, 0.4, 0, 2)},
        {"crossing diagonals", diagonal},
        {"rings and U shapes", rings},
        {"scattered pixels", randomMask({131, 77}, 0.2, 0, 3)},
        {"sparse blobs", randomMask({640, 480}, 0.002, 2, 4)},
        {"dense blobs", randomMask({203, 149}, 0.05, 1, 5)},
        {"mostly foreground", randomMask({97, 61}, 0.6, 0, 6)},
    };
    BlobLabeller labeller;
    cv::Mat labels;
    std::vector<BlobBox> boxes;
    // One labeller for all, as a detector keeps it from frame to frame; the
    // sizes change, and so does what it must clear.
    for (int pass = 0; pass < 2; ++pass)
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            cv::Mat expected;
            const int count = cv::connectedComponents(c.mask, expected, 8, CV_32S);
            EXPECT_EQ(labeller.label(c.mask, labels, boxes), count);
            ASSERT_EQ(labels.size(), c.mask.size());
            EXPECT_EQ(cv::countNonZero(labels != expected), 0);
            ASSERT_EQ(boxes.size(), size_t(count));
            std::vector<BlobBox> expectedBoxes(static_cast<size_t>(count));
            for (int y = 0; y < expected.rows; ++y)
                for (int x = 0; x < expected.cols; ++x) {
                    BlobBox& b = expectedBoxes[size_t(expected.at<int>(y, x))];
                    b.left = std::min(b.left, x);
                    b.right = std::max(b.right, x);
                    b.top = std::min(b.top, y);
                    b.bottom = std::max(b.bottom, y);
                    ++b.area;
                }
            for (size_t l = 1; l < size_t(count); ++l) {
                EXPECT_EQ(boxes[l].left, expectedBoxes[l].left);
                EXPECT_EQ(boxes[l].top, expectedBoxes[l].top);
                EXPECT_EQ(boxes[l].right, expectedBoxes[l].right);
                EXPECT_EQ(boxes[l].bottom, expectedBoxes[l].bottom);
                EXPECT_EQ(boxes[l].area, expectedBoxes[l].area);
            }
        }
}

}  // namespace
}  // namespace halvex
