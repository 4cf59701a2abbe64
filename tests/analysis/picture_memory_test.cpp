#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "analysis/picture_memory.h"

namespace halvex {
namespace {

bool onHugePage(const cv::Mat& m) { return uintptr_t(m.data) % kHugePage == 0; }

// Large pictures made in a scope lie on huge-page boundaries, with the
// steps the plain allocator gives, in every shape and depth the run uses;
// a block freed is handed out again for the same size, and its pixels
// hold what is written.
TEST(PictureMemory, LargePicturesAreAlignedLaidOutAndReused) {
    if (!PictureMemoryScope::kInstalls) GTEST_SKIP() << "left to the checked heap in this build";
    const PictureMemoryScope scope;
    struct Case {
        int rows, cols, type;
    };
    const Case cases[] = {{1080, 1920, CV_32FC1},
                          {1080, 1920, CV_8UC1},
                          {480, 640, CV_32SC1},
                          {2048, 2048, CV_16UC1},
                          {700, 500, CV_64FC3}};
    for (const Case& c : cases) {
        cv::Mat plain;
        plain.allocator = cv::Mat::getStdAllocator();
        plain.create(c.rows, c.cols, c.type);
        cv::Mat picture(c.rows, c.cols, c.type);
        ASSERT_GE(picture.total() * picture.elemSize(), kLeastHugeBlock);
        EXPECT_TRUE(onHugePage(picture)) << c.rows << " x " << c.cols;
        EXPECT_EQ(picture.step[0], plain.step[0]);
        EXPECT_EQ(picture.step[1], plain.step[1]);
        EXPECT_TRUE(picture.isContinuous());
        picture.setTo(cv::Scalar::all(7));
        EXPECT_EQ(cv::countNonZero(picture.reshape(1) != 7), 0);
        const uchar* first = picture.data;
        picture.release();
        cv::Mat again(c.rows, c.cols, c.type);
        EXPECT_EQ(again.data, first) << "the freed block is taken again";
        // Both in use at once: two blocks.
        cv::Mat other(c.rows, c.cols, c.type);
        EXPECT_NE(other.data, again.data);
    }
    // A three-dimensional block is laid out densely too.
    const int sizes[] = {4, 512, 512};
    cv::Mat cube(3, sizes, CV_32FC1);
    EXPECT_TRUE(onHugePage(cube));
    EXPECT_EQ(cube.step[2], 4u);
    EXPECT_EQ(cube.step[1], 4u * 512);
    EXPECT_EQ(cube.step[0], 4u * 512 * 512);
}

// Small pictures and pictures over the caller's own pixels are left to
// the plain allocator; the scope's end puts back the allocator before it,
// and a picture made in the scope may still be freed after it.
TEST(PictureMemory, SmallAndBorrowedPixelsAndTheScopesEnd) {
    if (!PictureMemoryScope::kInstalls) GTEST_SKIP() << "left to the checked heap in this build";
    cv::MatAllocator* before = cv::Mat::getDefaultAllocator();
    std::optional<cv::Mat> outlives;
    {
        const PictureMemoryScope scope;
        EXPECT_NE(cv::Mat::getDefaultAllocator(), before);
        cv::Mat small(10, 10, CV_8UC1);
        EXPECT_EQ(small.u->currAllocator, cv::Mat::getStdAllocator());
        std::vector<float> own(1080 * 1920);
        cv::Mat borrowed(1080, 1920, CV_32FC1, own.data());
        EXPECT_EQ(borrowed.data, reinterpret_cast<uchar*>(own.data()));
        cv::Mat copy = borrowed.clone();
        EXPECT_TRUE(onHugePage(copy));
        outlives = copy;
        { const PictureMemoryScope inner; }
        EXPECT_NE(cv::Mat::getDefaultAllocator(), before) << "an inner scope leaves the outer one's";
    }
    EXPECT_EQ(cv::Mat::getDefaultAllocator(), before);
    // Scopes that end in another order than they began (runs on two
    // threads) leave the allocator before them in place too.
    {
        auto first = std::make_optional<PictureMemoryScope>();
        const PictureMemoryScope second;
        first.reset();
        EXPECT_NE(cv::Mat::getDefaultAllocator(), before);
    }
    EXPECT_EQ(cv::Mat::getDefaultAllocator(), before);
    outlives->setTo(1.0f);
    EXPECT_EQ(outlives->at<float>(1079, 1919), 1.0f);
    outlives.reset();
}

}  // namespace
}  // namespace halvex
