#include "tracker/detect_particles.h"

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tracker/tracker_fixtures.h"

namespace halvex {
namespace {

// The fill as the plain recursion it is defined as; the library's iterative
// fill must clear, count and sum exactly as this one does.
bool referenceFill(uint8_t* image, int32_t row, int32_t column, int32_t& count, int32_t& sumColumns,
                   int32_t& sumRows) {
    if (static_cast<uint32_t>(row) > 481 || static_cast<uint32_t>(column) > 639) return false;
    uint8_t& pixel = image[row * 640 + column];
    if (pixel != 255) return false;
    pixel = 0;
    count += 1;
    sumColumns += column;
    sumRows += row;
    if (count > 314) return false;
    referenceFill(image, row + 1, column - 1, count, sumColumns, sumRows);
    referenceFill(image, row + 1, column, count, sumColumns, sumRows);
    referenceFill(image, row + 1, column + 1, count, sumColumns, sumRows);
    referenceFill(image, row, column - 1, count, sumColumns, sumRows);
    referenceFill(image, row, column + 1, count, sumColumns, sumRows);
    referenceFill(image, row - 1, column - 1, count, sumColumns, sumRows);
    referenceFill(image, row - 1, column, count, sumColumns, sumRows);
    referenceFill(image, row - 1, column + 1, count, sumColumns, sumRows);
    return count > 8;
}

using Image = std::vector<uint8_t>;

Image emptyImage() { return Image(kImageBytes, 0); }

void setRect(Image& image, int column, int row, int width, int height, uint8_t value = 255) {
    for (int r = row; r < row + height; ++r)
        for (int c = column; c < column + width; ++c) image[r * kImageWidth + c] = value;
}

size_t setPixels(const Image& image) {
    return static_cast<size_t>(std::count(image.begin(), image.end(), 255));
}

// Start-up geometry: centre column 322, image row 482 - 281 = 201; rings 29
// (inner half size 40) to 161.
constexpr int kCx = 322;
constexpr int kCy = 201;

struct Detected {
    uint32_t n;
    ParticleRecord records[kRecordsPerSlot];
};

Detected detect(Image& image, const MaskGeometry& mask = MaskGeometry{}) {
    Detected d{};
    d.n = detectParticles(image.data(), mask, d.records);
    return d;
}

TEST(FillBlob, MatchesTheRecursionOnRandomPictures) {
    std::mt19937 rng(3);
    for (int trial = 0; trial < 40; ++trial) {
        // Noise of varying density plus solid blocks: small blobs, blobs that
        // hit the spread limit, and fills that run along the image edges.
        Image image = emptyImage();
        std::bernoulli_distribution set(0.2 + 0.02 * trial);
        for (auto& p : image) p = set(rng) ? 255 : (rng() % 4 == 0 ? 254 : 0);
        for (int k = 0; k < 6; ++k) setRect(image, rng() % 600, rng() % 440, 1 + rng() % 40, 1 + rng() % 40);
        Image reference = image;
        for (int seed = 0; seed < 300; ++seed) {
            const int32_t row = static_cast<int32_t>(rng() % 490) - 4;
            const int32_t column = static_cast<int32_t>(rng() % 650) - 5;
            int32_t c1 = 0, x1 = 0, y1 = 0, c2 = 0, x2 = 0, y2 = 0;
            const bool got = fillBlob(image.data(), row, column, c1, x1, y1);
            const bool want = referenceFill(reference.data(), row, column, c2, x2, y2);
            ASSERT_EQ(got, want) << "trial " << trial << " seed " << row << "," << column;
            ASSERT_EQ(c1, c2);
            ASSERT_EQ(x1, x2);
            ASSERT_EQ(y1, y2);
        }
        ASSERT_TRUE(image == reference) << "trial " << trial;
    }
}

// The accumulators are added to, never reset: a fill that starts with a count
// near the limit spreads less.
TEST(FillBlob, AddsToTheAccumulators) {
    for (const int32_t start : {0, 5, 300, 314, 315, -20}) {
        SCOPED_TRACE(start);
        Image image = emptyImage();
        setRect(image, 100, 100, 30, 30);
        Image reference = image;
        int32_t c1 = start, x1 = 7, y1 = 9, c2 = start, x2 = 7, y2 = 9;
        EXPECT_EQ(fillBlob(image.data(), 110, 110, c1, x1, y1),
                  referenceFill(reference.data(), 110, 110, c2, x2, y2));
        EXPECT_EQ(c1, c2);
        EXPECT_EQ(x1, x2);
        EXPECT_EQ(y1, y2);
        EXPECT_TRUE(image == reference);
    }
}

TEST(FillBlob, SeedsOutsideOrUnsetChangeNothing) {
    Image image = emptyImage();
    setRect(image, 0, 0, 640, 482);
    image[5 * kImageWidth + 5] = 254;
    const struct {
        int32_t row, column;
    } seeds[] = {{-1, 5}, {5, -1}, {482, 5}, {5, 640}, {INT32_MIN, 0}, {0, INT32_MAX}, {5, 5}};
    for (const auto& s : seeds) {
        int32_t count = 0, sx = 0, sy = 0;
        EXPECT_FALSE(fillBlob(image.data(), s.row, s.column, count, sx, sy));
        EXPECT_EQ(count, 0);
    }
    EXPECT_EQ(setPixels(image), size_t{kImageBytes} - 1);
}

TEST(DetectParticles, SquareOnRing30GivesItsCentre) {
    Image image = emptyImage();
    setRect(image, kCx - 32, kCy - 1, 3, 3);  // columns 290..292: ring 30 meets 292
    const Detected d = detect(image);
    ASSERT_EQ(d.n, 1u);
    EXPECT_EQ(d.records[0].x, uint32_t{kCx - 31});
    EXPECT_EQ(d.records[0].y, uint32_t{kCy});
    EXPECT_EQ(d.records[0].area, 9u);
    EXPECT_EQ(setPixels(image), 0u);
}

TEST(DetectParticles, EightPixelsAreClearedAndIgnored) {
    Image image = emptyImage();
    setRect(image, kCx + 60, kCy, 2, 4);
    EXPECT_EQ(detect(image).n, 0u);
    EXPECT_EQ(setPixels(image), 0u);
}

// The first ring is the integer part of inner * 0.7 * on + 1: a 3 x 3 blob
// whose outer cells lie on ring r0 - 1 is never seeded, one reaching ring r0 is.
TEST(DetectParticles, FirstRingFollowsTheInnerMask) {
    struct Case {
        uint32_t inner;
        int32_t innerOn;
        int firstRing;
    };
    const Case cases[] = {{40, 1, 29}, {50, 1, 36}, {40, 0, 1}, {0, 1, 1}, {3, 1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "inner " << c.inner << " on " << c.innerOn);
        MaskGeometry mask;
        mask.inner = c.inner;
        mask.innerOn = c.innerOn;
        for (const int outerRing : {c.firstRing - 1, c.firstRing}) {
            if (outerRing < 1) continue;  // a blob always reaches ring 1
            Image image = emptyImage();
            setRect(image, kCx + outerRing - 2, kCy - 1, 3, 3);
            const Detected d = detect(image, mask);
            EXPECT_EQ(d.n, outerRing >= c.firstRing ? 1u : 0u) << "outer ring " << outerRing;
            EXPECT_EQ(setPixels(image), outerRing >= c.firstRing ? 0u : 9u);
        }
    }
}

TEST(DetectParticles, BlobOnTheCentreIsFoundWithTheInnerMaskOff) {
    MaskGeometry mask;
    mask.innerOn = 0;
    Image image = emptyImage();
    setRect(image, kCx - 1, kCy - 1, 3, 3);
    const Detected d = detect(image, mask);
    ASSERT_EQ(d.n, 1u);
    EXPECT_EQ(d.records[0].x, uint32_t{kCx});
    EXPECT_EQ(d.records[0].y, uint32_t{kCy});
}

// Ring by ring, then side by side: left column, bottom row, right column,
// top row (in image rows), each from its low end.
TEST(DetectParticles, RecordsFollowRingThenSideOrder) {
    Image image = emptyImage();
    setRect(image, kCx - 10, kCy + 60, 3, 3);  // top row of ring 60 (side 4)
    setRect(image, kCx + 60, kCy + 20, 3, 3);  // right column of ring 60 (side 3)
    setRect(image, kCx + 60, kCy - 20, 3, 3);  // same side, lower row
    setRect(image, kCx - 52, kCy - 30, 3, 3);  // left column of ring 50 (side 1)
    const Detected d = detect(image);
    ASSERT_EQ(d.n, 4u);
    EXPECT_EQ(d.records[0].x, uint32_t{kCx - 51});
    EXPECT_EQ(d.records[1].y, uint32_t{kCy - 19});
    EXPECT_EQ(d.records[2].y, uint32_t{kCy + 21});
    EXPECT_EQ(d.records[3].x, uint32_t{kCx - 9});
}

TEST(DetectParticles, StopsAtFortyRecords) {
    Image image = emptyImage();
    for (int k = 0; k < 45; ++k)  // 45 blobs along the right column of ring 100
        setRect(image, kCx + 99, kCy - 95 + 4 * k, 3, 3);
    const Detected d = detect(image);
    EXPECT_EQ(d.n, 40u);
    EXPECT_EQ(setPixels(image), 5u * 9u);
    EXPECT_EQ(d.records[39].y, uint32_t{kCy - 95 + 4 * 39 + 1});
}

// Whether a large blob gives a record depends on how far its capped fill
// gets: a 2 x 200 line reaches 350 and is dropped; the fill of a compact
// 20 x 20 square ends below 350 and is recorded with the fill's own count.
TEST(DetectParticles, LargeBlobsFollowTheCappedFill) {
    struct Case {
        int width, height;
        bool recorded;
    };
    const Case cases[] = {{200, 2, false}, {20, 20, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        Image image = emptyImage();
        setRect(image, kCx + 40, kCy - 1, c.width, c.height);
        Image reference = image;
        int32_t count = 0, sx = 0, sy = 0;
        ASSERT_TRUE(referenceFill(reference.data(), kCy - 1, kCx + 40, count, sx, sy));
        const Detected d = detect(image);
        if (c.recorded) {
            ASSERT_GE(d.n, 1u);
            EXPECT_EQ(d.records[0].area, static_cast<uint32_t>(count));
            EXPECT_LT(count, 350);
            EXPECT_GT(count, 315);
        } else {
            EXPECT_GE(count, 350);
            EXPECT_EQ(d.n, 0u);
        }
    }
}

// Ten pixels whose columns sum to 999 and rows to 2005: 99.9 and 200.5
// truncate to 99 and 200.
TEST(DetectParticles, CentroidsTruncate) {
    Image image = emptyImage();
    for (int c = 98; c <= 102; ++c) image[200 * kImageWidth + c] = 255;
    for (const int c : {97, 98, 100, 101, 103}) image[201 * kImageWidth + c] = 255;
    MaskGeometry mask;
    mask.centreX = 100;
    mask.centreY = kImageHeight - 200;
    mask.innerOn = 0;
    mask.outer = 20;
    const Detected d = detect(image, mask);
    ASSERT_EQ(d.n, 1u);
    EXPECT_EQ(d.records[0].area, 10u);
    EXPECT_EQ(d.records[0].x, 99u);
    EXPECT_EQ(d.records[0].y, 200u);
}

// Sides outside the picture are skipped; column cx - r = 0 is no side of its
// own, but its cells are still reached as ends of the crossing rows.
TEST(DetectParticles, GeometryAtAndBeyondTheEdges) {
    {
        MaskGeometry mask;
        mask.centreX = 5;
        mask.innerOn = 0;
        Image image = emptyImage();
        setRect(image, 0, kCy - 4, 1, 9);   // only column 0 of ring 5 touches it
        setRect(image, 0, kCy + 10, 1, 9);  // the left end of ring 10's top row
        const Detected d = detect(image, mask);
        ASSERT_EQ(d.n, 1u);
        EXPECT_EQ(d.records[0].x, 0u);
        EXPECT_EQ(d.records[0].y, uint32_t{kCy + 14});
        EXPECT_EQ(setPixels(image), 9u);
    }
    const MaskGeometry odd[] = {{-100000, 281, 160, 40, 1},
                                {322, 100000, 0xFFFFFFFFu, 40, 1},
                                {322, 281, 160, 0xFFFFFFFFu, 1},
                                {322, 281, 160, 40, -7},
                                {322, 281, 3, 40, 1}};
    for (const MaskGeometry& mask : odd) {
        Image image = emptyImage();
        setRect(image, 0, 0, 640, 482);
        const Detected d = detect(image, mask);
        EXPECT_LE(d.n, 40u);
    }
}

}  // namespace
}  // namespace halvex
