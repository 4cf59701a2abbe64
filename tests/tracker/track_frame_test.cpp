#include "tracker/track_frame.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tracker/tracker_fixtures.h"
#include "tracker/combos.h"

namespace halvex {
namespace {

using test::Point;

// Positions on the rings of the start-up mask geometry (centre column 322,
// image row 201; rings 29 to 161), 24 px apart.
std::vector<Point> gridPoints(size_t count) {
    std::vector<Point> points;
    for (const uint32_t y : {81u, 121u, 281u, 321u})
        for (uint32_t c = 0; c < 12; ++c) points.push_back({190 + 24 * c, y});
    points.resize(count);
    return points;
}

class TrackFrame : public ::testing::Test {
protected:
    void SetUp() override {
        buildCombos(table->combos);
        in.frameImage = &frame;
        in.foregroundImage = &foreground;
        in.maskImage = &mask;
        in.tickTime.hour = 9;
        in.tickTime.minute = 5;
        in.tickTime.second = 7;
        in.tickTime.millisecond = 42;
    }

    // A grey frame with a dark 5 x 5 spot per point: each becomes a 13-pixel
    // blob centred on the point.
    TrackResult track(const std::vector<Point>& points) {
        frame = test::greyFrame(200);
        for (const Point& p : points)
            test::addSpot(frame, static_cast<int>(p.x), static_cast<int>(p.y), 5, -40);
        return trackFrame(*table, in, scratch, shown);
    }

    // The record of the current slot at a position (they come in ring order).
    const ParticleRecord* at(const Point& p) const {
        const FrameSlot& slot = table->slots[table->currentSlot];
        for (uint32_t i = 0; i < slot.count; ++i)
            if (slot.records[i].x == p.x && slot.records[i].y == p.y && slot.records[i].missed <= 1)
                return &slot.records[i];
        return nullptr;
    }
    uint32_t previousIndexAt(const Point& p) const {
        const FrameSlot& slot = table->slots[table->currentSlot - 1];
        for (uint32_t i = 0; i < slot.count; ++i)
            if (slot.records[i].x == p.x && slot.records[i].y == p.y) return i;
        return UNSET;
    }

    std::unique_ptr<TrackTable> table = test::makeTable();
    cv::Mat frame = test::greyFrame(200);
    cv::Mat foreground{kImageHeight, kImageWidth, CV_8UC1, cv::Scalar(0)};
    cv::Mat mask = test::maskOf(test::kWhiteMaskBits);
    ForegroundScratch scratch;
    TrackInputs in;
    std::function<void()> shown;
};

TEST_F(TrackFrame, FirstFrameAfterResetFillsSlotOne) {
    const TrackResult labels = track(gridPoints(3));
    ASSERT_TRUE(labels.updated);
    EXPECT_EQ(table->currentSlot, 1u);
    const FrameSlot& slot = table->slots[1];
    ASSERT_EQ(slot.count, 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(slot.records[i].colour, i);
        EXPECT_EQ(slot.records[i].length, 0u);
        EXPECT_EQ(slot.records[i].missed, 0u);
        EXPECT_EQ(slot.records[i].prev, UNSET);
        EXPECT_EQ(slot.records[i].next, UNSET);
        EXPECT_EQ(slot.records[i].area, 13u);
    }
    EXPECT_EQ(slot.time.millisecond, 42);
    EXPECT_STREQ(labels.time, "09:05:07.042");
    EXPECT_STREQ(labels.count, "03");
    EXPECT_STREQ(labels.warning, "");
}

// The display is handed the whole foreground before detection clears the
// blobs it records; an empty foreground is shown too, and changes nothing.
TEST_F(TrackFrame, ForegroundIsShownBeforeDetection) {
    int seen = -1;
    shown = [&] { seen = cv::countNonZero(foreground); };
    track(gridPoints(4));
    EXPECT_EQ(seen, 4 * 13);
    EXPECT_EQ(cv::countNonZero(foreground), 0);

    seen = -1;
    table->nextColour = 9;
    const TrackResult labels = track({});
    EXPECT_EQ(seen, 0);
    EXPECT_FALSE(labels.updated);
    EXPECT_EQ(table->currentSlot, 1u);
    EXPECT_EQ(table->nextColour, 9);
}

// Foreground without an accepted blob (a spot inside the inner hole) still
// opens a slot, and the previous particles are carried into it.
TEST_F(TrackFrame, ForegroundWithoutParticlesCarriesForward) {
    track(gridPoints(2));
    const TrackResult labels = track({{322, 201}});
    ASSERT_TRUE(labels.updated);
    EXPECT_EQ(table->currentSlot, 2u);
    EXPECT_EQ(table->slots[2].count, 2u);
    EXPECT_EQ(table->slots[2].records[0].missed, 1u);
    EXPECT_STREQ(labels.count, "02");
}

// Which matcher runs shows in a configuration where they disagree. Previous
// particles at 200 and 250, current ones at 230 and 300 (plus particles that
// stay put): the permutation matcher keeps the identity, the nearest matcher
// pairs 230 with 250 first and leaves 300 (100 px from 200) unlinked.
TEST_F(TrackFrame, EqualCountsOfThreeToSevenArePermuted) {
    struct Case {
        size_t before, after;  // particles in the previous and current frame
        bool permuted;
    };
    const Case cases[] = {{2, 2, false}, {3, 3, true}, {7, 7, true}, {3, 4, false}, {4, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.before << " then " << c.after);
        table->reset();
        std::vector<Point> before = {{200, 81}, {250, 81}}, after = {{230, 81}, {300, 81}};
        const std::vector<Point> still = gridPoints(48);
        for (size_t k = 2; k < c.before; ++k) before.push_back(still[24 + k]);
        for (size_t k = 2; k < c.after; ++k) after.push_back(still[24 + k]);
        track(before);
        track(after);
        // Not permuted: all but 300 link, the previous particles left over are carried.
        const size_t links = std::min(c.before, c.after) - 1;
        ASSERT_EQ(table->slots[2].count, c.permuted ? c.after : c.after + c.before - links);
        const ParticleRecord* moved = at({230, 81});
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(moved->prev, previousIndexAt(c.permuted ? Point{200, 81} : Point{250, 81}));
        EXPECT_EQ(at({300, 81})->prev, c.permuted ? previousIndexAt({250, 81}) : UNSET);
    }
}

// One particle moves 60 px: the weighted matcher (8 to 30 equal) gives it no
// weight and starts a new track; the others (nearest, or the permutation
// matcher's fallback) link it within their 100 px gate.
TEST_F(TrackFrame, EqualCountsOfEightToThirtyAreWeighted) {
    struct Case {
        size_t count;
        bool weighted;
    };
    const Case cases[] = {{7, false}, {8, true}, {30, true}, {31, false}};
    const Point from{190, 121}, to{190, 181};  // grid point 12
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        table->reset();
        std::vector<Point> before = gridPoints(48);
        std::swap(before[0], before[12]);  // the mover is in every frame
        before.resize(c.count);
        std::vector<Point> after = before;
        after[0] = to;
        track(before);
        track(after);
        const ParticleRecord* moved = at(to);
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(moved->prev, c.weighted ? UNSET : previousIndexAt(from));
        // Unlinked, its predecessor is carried forward. (The balanced weights
        // of its close neighbours may leave further pairs apart.)
        if (c.weighted)
            EXPECT_GE(table->slots[2].count, c.count + 1);
        else
            EXPECT_EQ(table->slots[2].count, c.count);
    }
}

TEST_F(TrackFrame, TooManyParticlesShowTheWarning) {
    TrackResult labels = track(gridPoints(35));
    EXPECT_STREQ(labels.count, "35");
    EXPECT_STREQ(labels.warning, "All colors used up. Too many particles or too much noise. \n");
    EXPECT_EQ(labels.warning, kColoursUsedUpMessage);
    EXPECT_EQ(table->slots[1].records[30].colour, 30);
    EXPECT_EQ(table->slots[1].records[31].colour, UNSET);
    labels = track(gridPoints(31));
    EXPECT_STREQ(labels.count, "35");  // 31 linked and 4 carried forward
    EXPECT_STREQ(labels.warning, kColoursUsedUpMessage);
    table->reset();
    labels = track(gridPoints(31));
    EXPECT_STREQ(labels.warning, "");
}

// Slots 0 and 1 are first frames whenever the ring reaches them.
TEST_F(TrackFrame, RingWrapStartsNewChains) {
    table->currentSlot = kSlotCount - 3;
    track(gridPoints(3));
    track(gridPoints(3));
    EXPECT_EQ(table->slots[kSlotCount - 1].records[0].prev, 0);
    for (const uint32_t f : {0u, 1u}) {
        track(gridPoints(3));
        ASSERT_EQ(table->currentSlot, f);
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(table->slots[f].records[i].prev, UNSET);
            EXPECT_EQ(table->slots[f].records[i].missed, 0u);
        }
        EXPECT_EQ(table->slots[f].records[0].colour, 3 + 3 * f);  // the counter runs on
    }
    track(gridPoints(3));
    EXPECT_EQ(table->slots[2].records[0].prev, 0);
}

TEST_F(TrackFrame, MissingPicturesDoNothing) {
    in.maskImage = nullptr;
    EXPECT_FALSE(track(gridPoints(3)).updated);
    EXPECT_EQ(table->currentSlot, 0u);
}

}  // namespace
}  // namespace halvex
