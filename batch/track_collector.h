#pragma once
// Follows the tracks of a run slot by slot, as the tracker fills them. The
// ring holds only the latest 5000 slots and the engine empties it whenever
// the video starts over, so a batch run reads every new slot right after the
// tick that filled it and never relies on the ring afterwards.
#include <cstdint>
#include <span>

#include "tracker/geometry.h"
#include "tracker/track_table.h"

namespace halvex {

// One record of a slot, with the track it belongs to.
struct CollectedRecord {
    uint32_t frame = 0;  // index of the video frame the slot was made from
    uint32_t track = 0;  // 1, 2, ... in order of first appearance
    TickTime time;       // the slot's time stamp
    uint32_t x = 0;
    uint32_t y = 0;  // image row (0 = bottom)
    uint32_t area = 0;
    uint32_t missed = 0;  // 0 first tracked frame, 1 detected, 2+ carried forward
    uint8_t colour = UNSET;
};

class TrackCollector {
public:
    // Reads the records of `slot`, which the tick showing video frame `frame`
    // has just filled (the slot that follows the one read last, in ring
    // order). A record linked to a record of the previous slot continues
    // that record's track; any other record starts a new track. The result
    // stays valid until the next call.
    std::span<const CollectedRecord> collect(const TrackTable& table, uint32_t slot, uint32_t frame);

    uint32_t trackCount() const { return tracks_; }

private:
    CollectedRecord current_[kRecordsPerSlot];
    uint32_t previousTrack_[kRecordsPerSlot] = {};  // track of each record of the slot read last
    uint32_t previousCount_ = 0;
    uint32_t tracks_ = 0;
};

}  // namespace halvex
