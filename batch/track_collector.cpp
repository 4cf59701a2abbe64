#include "batch/track_collector.h"

#include <algorithm>

namespace halvex {

std::span<const CollectedRecord> TrackCollector::collect(const TrackTable& table, uint32_t slot,
                                                         uint32_t frame) {
    if (slot >= kSlotCount) return {};
    const FrameSlot& s = table.slots[slot];
    const uint32_t count = std::min(s.count, kRecordsPerSlot);
    for (uint32_t i = 0; i < count; ++i) {
        const ParticleRecord& r = s.records[i];
        CollectedRecord& c = current_[i];
        // Slots 0 and 1 never link back (the tracker starts over there), so
        // their predecessor fields say nothing about the slot read before.
        const bool linked = slot > 1 && r.prev != UNSET && r.prev < previousCount_;
        c.track = linked ? previousTrack_[r.prev] : ++tracks_;
        c.frame = frame;
        c.time = s.time;
        c.x = r.x;
        c.y = r.y;
        c.area = r.area;
        c.missed = r.missed;
        c.colour = r.colour;
    }
    for (uint32_t i = 0; i < count; ++i) previousTrack_[i] = current_[i].track;
    previousCount_ = count;
    return {current_, count};
}

}  // namespace halvex
