#pragma once
// The detected points of every track of a batch run, written at the end as
// one track log block per track in order of first appearance.
#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"
#include "batch/track_collector.h"
#include "tracker/track_log.h"

namespace halvex {

class TrackBlocks {
public:
    // Keeps the record when it was detected in its frame (missed 0 or 1);
    // positions carried forward over a missed detection are left out, as
    // Select Track leaves them out.
    void add(const CollectedRecord& record);

    // Appends one block per track (tracks 1 to trackCount, each from its
    // first to its last detected point) to the log at `path`. A failure says
    // why the log could not be written.
    Status appendTo(const std::string& path, uint32_t trackCount) const;

    size_t pointCount() const { return points_.size(); }

private:
    // In the order the tracker made them: by frame, then by record.
    std::vector<uint32_t> tracks_;
    std::vector<TrackPoint> points_;
};

}  // namespace halvex
