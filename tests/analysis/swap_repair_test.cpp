// The frame held back until the next one is linked: its exchanges between
// two tracks are undone where the frames around show them, and frames go
// out in order, one late.
#include <gtest/gtest.h>

#include "analysis/swap_repair.h"

namespace halvex {
namespace {

struct Place {
    double x, y;
    float peak;
    uint32_t id;
};

struct RepairCase {
    const char* name;
    double range;
    std::vector<std::vector<Place>> frames;  // three
    std::vector<uint32_t> middleIds;         // the middle frame's tracks as emitted
};

std::vector<RepairCase> repairCases() {
    // Two tracks side by side, 3 px apart, moving right.
    const std::vector<Place> before = {{0, 0, 10, 1}, {0, 3, 10, 2}};
    const std::vector<Place> after = {{2, 0, 10, 1}, {2, 3, 10, 2}};
    return {
        {"a one-frame exchange is undone", 7.0, {before, {{1, 0, 10, 2}, {1, 3, 10, 1}}, after}, {1, 2}},
        {"links that are right stay", 7.0, {before, {{1, 0, 10, 1}, {1, 3, 10, 2}}, after}, {1, 2}},
        {"where the places cannot tell, the contrast does",
         7.0,
         {{{-1, 0, 10, 1}, {-1, 2, 20, 2}},
          {{-0.5, 1, 20, 1}, {0.5, 1, 10, 2}},
          {{1, 0, 10, 1}, {1, 2, 20, 2}}},
         {2, 1}},
        {"a track not seen in the frame after is left alone",
         7.0,
         {before, {{1, 0, 10, 2}, {1, 3, 10, 1}}, {{2, 0, 10, 1}}},
         {2, 1}},
        {"spots farther apart than the range are never exchanged",
         2.5,
         {before, {{1, 0, 10, 2}, {1, 3, 10, 1}}, after},
         {2, 1}},
    };
}

TEST(SwapRepair, UndoesOneFrameExchangesTheFramesAroundShow) {
    for (const RepairCase& c : repairCases()) {
        SwapRepair repair(c.range);
        std::vector<std::vector<uint32_t>> emitted;
        auto emit = [&](int64_t, uint64_t, const std::vector<Spot>&, const std::vector<uint32_t>& ids) {
            emitted.push_back(ids);
        };
        for (size_t f = 0; f < c.frames.size(); ++f) {
            std::vector<Spot> spots;
            std::vector<uint32_t> ids;
            for (const Place& p : c.frames[f]) {
                spots.push_back(Spot{p.x, p.y, p.peak, 5});
                ids.push_back(p.id);
            }
            repair.push(int64_t(f), 40 * f, spots, ids, emit);
        }
        ASSERT_EQ(emitted.size(), 2u) << c.name;
        EXPECT_EQ(emitted[1], c.middleIds) << c.name;
    }
}

TEST(SwapRepair, EmitsEveryFrameInOrderOneLate) {
    SwapRepair repair(7.0);
    std::vector<int64_t> frames;
    std::vector<uint64_t> times;
    std::vector<double> xs;
    auto emit = [&](int64_t frame, uint64_t ms, const std::vector<Spot>& spots,
                    const std::vector<uint32_t>& ids) {
        ASSERT_EQ(spots.size(), ids.size());
        frames.push_back(frame);
        times.push_back(ms);
        for (const Spot& s : spots) xs.push_back(s.x);
    };
    // Frame 12 could not be read: it has no spots, and no rows.
    for (int64_t k = 10; k < 15; ++k) {
        std::vector<Spot> spots;
        std::vector<uint32_t> ids;
        if (k != 12)
            for (uint32_t i = 0; i < 3; ++i) {
                spots.push_back(Spot{double(k) + 100.0 * i, 0, 10, 5});
                ids.push_back(i + 1);
            }
        repair.push(k, uint64_t(k) * 40, spots, ids, emit);
        EXPECT_EQ(frames.size(), size_t(k - 10)) << "after frame " << k;
    }
    repair.flush(emit);
    EXPECT_EQ(frames, (std::vector<int64_t>{10, 11, 12, 13, 14}));
    EXPECT_EQ(times, (std::vector<uint64_t>{400, 440, 480, 520, 560}));
    EXPECT_EQ(xs, (std::vector<double>{10, 110, 210, 11, 111, 211, 13, 113, 213, 14, 114, 214}));
    // Flushed, it holds nothing more.
    repair.flush(emit);
    EXPECT_EQ(frames.size(), 5u);
}

}  // namespace
}  // namespace halvex
