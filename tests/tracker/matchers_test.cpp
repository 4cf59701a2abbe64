#include "tracker/matchers.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "tests/tracker/tracker_fixtures.h"
#include "tracker/combos.h"

namespace halvex {
namespace {

using test::Point;

TEST(PairMeasures, DistanceAndWeight) {
    struct Case {
        uint32_t a, b, c, d;
        double distance, weight;
    };
    const Case cases[] = {
        {0, 0, 3, 4, 5, std::exp(-25.0 / 400)},
        {3, 4, 0, 0, 5, std::exp(-25.0 / 400)},  // unsigned differences wrap, squares do not care
        {100, 100, 100, 100, 0, 1},
        {100, 100, 150, 100, 50, std::exp(-6.25)},  // exactly 50 px still weighs
        {100, 100, 150, 101, std::sqrt(2501.0), 0},
        {0, 481, 639, 0, std::sqrt(639.0 * 639 + 481.0 * 481), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << "," << c.b << " - " << c.c << "," << c.d);
        EXPECT_DOUBLE_EQ(pairDistance(c.a, c.b, c.c, c.d), c.distance);
        EXPECT_DOUBLE_EQ(pairWeight(c.a, c.b, c.c, c.d), c.weight);
    }
}

class Matchers : public ::testing::Test {
protected:
    void SetUp() override { buildCombos(table->combos); }

    // Slot 1 as a first tracked frame: colours 0, 1, ... in record order.
    void first(const std::vector<Point>& points) { test::setFirstFrame(*table, 1, points); }

    // The next slot, detected and associated with the given matcher.
    uint32_t next(const std::vector<Point>& points, void (*matcher)(TrackTable&, uint32_t)) {
        const uint32_t f = table->currentSlot + 1;
        test::setDetected(*table, f, points);
        table->currentSlot = f;
        matcher(*table, f);
        return f;
    }
    const ParticleRecord& rec(uint32_t f, uint32_t i) const { return table->slots[f].records[i]; }

    std::unique_ptr<TrackTable> table = test::makeTable();
};

TEST_F(Matchers, NearestLinksEveryPairWithinTheGate) {
    first({{100, 100}, {200, 100}});
    const uint32_t f = next({{103, 100}, {260, 100}}, matchNearest);
    ASSERT_EQ(table->slots[f].count, 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rec(f, i).prev, i);
        EXPECT_EQ(rec(f - 1, i).next, i);
        EXPECT_EQ(rec(f, i).colour, i);
        EXPECT_EQ(rec(f, i).length, 1u);
        EXPECT_EQ(rec(f, i).missed, 1u);
        EXPECT_EQ(rec(f, i).next, UNSET);
    }
    EXPECT_EQ(table->nextColour, 2);
}

// 100 px is not below the gate: the current particle starts a track with the
// next free colour and the previous one is carried forward in place.
TEST_F(Matchers, NearestGateIsStrict) {
    for (const uint32_t x : {199u, 200u}) {
        SCOPED_TRACE(x);
        table->reset();
        first({{100, 100}});
        const uint32_t f = next({{x, 100}}, matchNearest);
        if (x == 199) {
            EXPECT_EQ(table->slots[f].count, 1u);
            EXPECT_EQ(rec(f, 0).prev, 0);
            EXPECT_EQ(rec(f, 0).colour, 0);
        } else {
            ASSERT_EQ(table->slots[f].count, 2u);
            EXPECT_EQ(rec(f, 0).prev, UNSET);
            EXPECT_EQ(rec(f, 0).colour, 1);
            const ParticleRecord& carried = rec(f, 1);
            EXPECT_EQ(carried.x, 100u);
            EXPECT_EQ(carried.y, 100u);
            EXPECT_EQ(carried.colour, 0);
            EXPECT_EQ(carried.missed, 1u);  // a first frame's record starts at 0
            EXPECT_EQ(carried.length, 1u);
            EXPECT_EQ(carried.prev, 0);
            EXPECT_EQ(rec(f - 1, 0).next, 1);
        }
    }
}

TEST_F(Matchers, NearestTiesGoToTheFirstPair) {
    first({{100, 100}, {120, 100}});
    uint32_t f = next({{110, 100}}, matchNearest);
    EXPECT_EQ(rec(f, 0).prev, 0);  // equally far: the lower previous index
    EXPECT_EQ(rec(f, 1).prev, 1);  // the other one is carried
    table->reset();
    first({{110, 100}});
    f = next({{100, 100}, {120, 100}}, matchNearest);
    EXPECT_EQ(rec(f, 0).prev, 0);  // the lower current index
    EXPECT_EQ(rec(f, 1).prev, UNSET);
    EXPECT_EQ(rec(f, 1).colour, 1);
}

// Two frames without a detection are bridged by records carried at the last
// position (missed 2 and 3); a third ends the track.
TEST_F(Matchers, VanishingParticles) {
    for (const int gap : {2, 3}) {
        SCOPED_TRACE(gap);
        table->reset();
        first({{100, 100}});
        uint32_t f = next({{105, 100}}, matchNearest);
        for (int k = 0; k < gap; ++k) f = next({}, matchNearest);
        if (gap == 2) {
            EXPECT_EQ(rec(f, 0).missed, 3u);
            EXPECT_EQ(rec(f, 0).x, 105u);
        } else {
            EXPECT_EQ(table->slots[f].count, 0u);
        }
        f = next({{180, 100}}, matchNearest);
        if (gap == 2) {
            EXPECT_EQ(rec(f, 0).prev, 0);
            EXPECT_EQ(rec(f, 0).colour, 0);
            EXPECT_EQ(rec(f, 0).length, 4u);  // lengths 0, 1, 2, 3 before it
            EXPECT_EQ(rec(f, 0).missed, 1u);
        } else {
            EXPECT_EQ(rec(f, 0).prev, UNSET);
            EXPECT_EQ(rec(f, 0).colour, 1);
            EXPECT_EQ(rec(f, 0).length, 1u);
        }
    }
}

TEST_F(Matchers, CarryForwardStopsAtMissedThree) {
    for (const uint32_t missed : {0u, 1u, 2u, 3u, 7u}) {
        SCOPED_TRACE(missed);
        table->reset();
        first({{100, 100}});
        table->slots[1].records[0].missed = missed;
        const uint32_t f = next({}, matchNearest);
        if (missed < 3) {
            ASSERT_EQ(table->slots[f].count, 1u);
            EXPECT_EQ(rec(f, 0).missed, missed + 1);
        } else {
            EXPECT_EQ(table->slots[f].count, 0u);
            EXPECT_EQ(rec(f - 1, 0).next, UNSET);
        }
    }
}

// 38 detected records, 5 previous ones left unlinked: only the first two of
// them fit into the slot's 40 records.
TEST_F(Matchers, CarryForwardFillsTheSlotToForty) {
    std::vector<Point> previous, current;
    for (uint32_t j = 0; j < 40; ++j) previous.push_back({1000 * j, 0});
    for (uint32_t i = 0; i < 35; ++i) current.push_back({1000 * i + 1, 0});
    for (uint32_t i = 0; i < 3; ++i) current.push_back({200000 + 1000 * i, 5000});
    first(previous);
    const uint32_t f = next(current, matchNearest);
    ASSERT_EQ(table->slots[f].count, 40u);
    EXPECT_EQ(rec(f, 38).prev, 35);
    EXPECT_EQ(rec(f, 39).prev, 36);
    for (uint32_t j = 37; j < 40; ++j) EXPECT_EQ(rec(f - 1, j).next, UNSET) << j;
    // The first frame used 31 colours; the three new tracks find none left.
    for (uint32_t i = 35; i < 38; ++i) EXPECT_EQ(rec(f, i).colour, UNSET) << i;
}

TEST_F(Matchers, PermutationKeepsTheIdentityAndFallsBack) {
    struct Case {
        uint32_t thirdX;
        uint8_t thirdLinksTo;
    };
    // 310: the identity (total 30) wins. 361: more than 50 px from every
    // previous particle, so every permutation drops and the nearest matcher
    // links it to the particle at 300, 61 px away.
    const Case cases[] = {{310, 2}, {361, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thirdX);
        table->reset();
        first({{100, 100}, {200, 100}, {300, 100}});
        const uint32_t f = next({{110, 100}, {210, 100}, {c.thirdX, 100}}, matchPermutation);
        ASSERT_EQ(table->slots[f].count, 3u);
        EXPECT_EQ(rec(f, 0).prev, 0);
        EXPECT_EQ(rec(f, 1).prev, 1);
        EXPECT_EQ(rec(f, 2).prev, c.thirdLinksTo);
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(rec(f, i).colour, i);
    }
}

// Previous particles at 100 and 150, current ones at 130 and 200 (+ one that
// stays put). The greedy matcher would pair 130 with 150 first; the
// permutation matcher keeps the identity as long as 200 is no more than
// 50 px from 150.
TEST_F(Matchers, PermutationGateAllowsExactlyFifty) {
    for (const uint32_t x : {200u, 201u}) {
        SCOPED_TRACE(x);
        table->reset();
        first({{100, 100}, {150, 100}, {400, 300}});
        const uint32_t f = next({{130, 100}, {x, 100}, {400, 300}}, matchPermutation);
        if (x == 200) {
            EXPECT_EQ(table->slots[f].count, 3u);
            EXPECT_EQ(rec(f, 0).prev, 0);
            EXPECT_EQ(rec(f, 1).prev, 1);
        } else {
            // Fallback: 130 takes 150 (20 px); 201 is 101 px from 100, so it
            // starts a track and the particle at 100 is carried forward.
            EXPECT_EQ(rec(f, 0).prev, 1);
            EXPECT_EQ(rec(f, 1).prev, UNSET);
            EXPECT_EQ(rec(f, 1).colour, 3);
            ASSERT_EQ(table->slots[f].count, 4u);
            EXPECT_EQ(rec(f, 3).prev, 0);
        }
        EXPECT_EQ(rec(f, 2).prev, 2);
    }
}

// A damaged table never reads outside the distance matrix: rows that are not
// permutations of 1..n are skipped; with none left the nearest matcher runs.
TEST_F(Matchers, PermutationSkipsDamagedRows) {
    // The identity costs 0 + 39 + 0. Row {1, 1, 3} would cost 1 and link two
    // current particles to previous 0 if it were read; {0, 9, 3} would index
    // outside the matrix.
    first({{100, 100}, {140, 100}, {300, 100}});
    std::memcpy(table->combos[0], "\x01\x01\x03\x04\x05\x06\x07\x08", 8);
    std::memcpy(table->combos[1], "\x00\x09\x03\x04\x05\x06\x07\x08", 8);
    std::memcpy(table->combos[2], "\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    std::memcpy(table->combos[3], "\x02\x01\x03\x04\x05\x06\x07\x08", 8);
    uint32_t f = next({{100, 100}, {101, 100}, {300, 100}}, matchPermutation);
    ASSERT_EQ(table->slots[f].count, 3u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(rec(f, i).prev, i) << i;

    // Nothing usable at all: the greedy result of the gate example above.
    std::memset(table->combos, 0xFF, sizeof table->combos);
    table->reset();
    first({{100, 100}, {150, 100}, {400, 300}});
    f = next({{130, 100}, {200, 100}, {400, 300}}, matchPermutation);
    EXPECT_EQ(rec(f, 0).prev, 1);
    EXPECT_EQ(rec(f, 1).prev, UNSET);
    EXPECT_EQ(rec(f, 2).prev, 2);
}

// Eight particles far apart, each moved by 5 px, listed in another order:
// each links to its own predecessor. One moved 60 px has a zero row: it
// starts a track and its predecessor is carried forward.
TEST_F(Matchers, WeightedLinksEachToItsPredecessor) {
    std::vector<Point> previous, current;
    for (uint32_t j = 0; j < 8; ++j) previous.push_back({50 + 120 * (j % 4), 60 + 150 * (j / 4)});
    for (uint32_t i = 0; i < 8; ++i) {
        const Point p = previous[7 - i];
        current.push_back({p.x + 3, p.y + 4});
    }
    first(previous);
    uint32_t f = next(current, matchWeighted);
    ASSERT_EQ(table->slots[f].count, 8u);
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(rec(f, i).prev, 7 - i) << i;
        EXPECT_EQ(rec(f, i).colour, 7 - i) << i;
    }

    current[2].x += 60;  // now 60 px from its predecessor (record 5 of slot f)
    f = next(current, matchWeighted);
    ASSERT_EQ(table->slots[f].count, 9u);
    EXPECT_EQ(rec(f, 2).prev, UNSET);
    EXPECT_EQ(rec(f, 2).colour, 8);
    EXPECT_EQ(rec(f, 8).prev, 2);
    EXPECT_EQ(rec(f, 8).missed, 2u);
    for (uint32_t i : {0u, 1u, 3u, 7u}) EXPECT_EQ(rec(f, i).prev, i) << i;
}

TEST_F(Matchers, BadSlotsChangeNothing) {
    first({{100, 100}});
    matchNearest(*table, 0);
    matchWeighted(*table, kSlotCount);
    matchPermutation(*table, kSlotCount + 3);
    carryForward(*table, 0);
    EXPECT_EQ(table->slots[1].records[0].next, UNSET);
    EXPECT_EQ(table->slots[0].count, 0u);
}

}  // namespace
}  // namespace halvex
