// A long tracked run: the ring of frame slots wraps several times while
// particles come and go, and every chain the display can pick stays inside
// the store. Memory over such a run is measured by bench/bench_soak_memory.
#include <gtest/gtest.h>

#include <vector>

#include "tests/reliability/soak_run.h"
#include "tracker/track_log.h"

namespace halvex {
namespace {

struct WalkCheck {
    uint64_t walks = 0;
    uint64_t steps = 0;
    uint64_t outside = 0;
};

// Walks the chain under every marked pick cell (each record once) and counts
// the steps that name a slot or record the store does not hold.
void walkEveryCell(const Engine& engine, WalkCheck& check) {
    const TrackTable& table = engine.table();
    std::vector<bool> walked(size_t{kSlotCount} * kRecordsPerSlot, false);
    for (const auto& row : engine.pickMap().cells) {
        for (const PickCell& cell : row) {
            if (cell.slot == 0) continue;
            if (cell.slot >= kSlotCount || cell.record >= kRecordsPerSlot) {
                ++check.outside;
                continue;
            }
            const size_t key = size_t{cell.slot} * kRecordsPerSlot + cell.record;
            if (walked[key]) continue;
            walked[key] = true;
            ++check.walks;
            walkChain(table, cell.slot, cell.record, [&](uint32_t slot, const ParticleRecord& r) {
                ++check.steps;
                if (slot >= kSlotCount) {
                    ++check.outside;
                    return;
                }
                const ParticleRecord* first = table.slots[slot].records;
                const auto index = &r - first;
                if (index < 0 || uint64_t(index) >= table.slots[slot].count) ++check.outside;
            });
        }
    }
}

TEST(Soak, ChainsStayInsideTheStoreWhileTheRingWrapsFourTimes) {
    constexpr uint32_t kTrackedTicks = 4 * kSlotCount;
    soak::SoakRun run;
    WalkCheck check;
    uint64_t records = 0;
    uint32_t tracked = 0;
    // The first tick resets the tracker; every later one tracks a frame.
    for (uint32_t t = 1; tracked < kTrackedTicks && t <= kTrackedTicks + 10; ++t) {
        const uint32_t before = run.engine().table().currentSlot;
        run.tick();
        const uint32_t slot = run.engine().table().currentSlot;
        if (slot == before) continue;
        ++tracked;
        records += run.engine().table().slots[slot].count;
        // Often enough to meet the ring just after each wrap and half way round.
        if (tracked % 1250 == 0) walkEveryCell(run.engine(), check);
    }
    EXPECT_EQ(tracked, kTrackedTicks);
    EXPECT_EQ(run.wraps(), 4u);
    // The run tracked particles and the display marked their tracks.
    EXPECT_GT(records, uint64_t{kTrackedTicks});
    EXPECT_GT(check.walks, 0u);
    EXPECT_GT(check.steps, check.walks);
    EXPECT_EQ(check.outside, 0u);
}

}  // namespace
}  // namespace halvex
