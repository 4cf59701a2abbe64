#include "batch/track_blocks.h"

namespace halvex {

namespace {

// The log is appended in pieces of about this size rather than block by
// block, so a run with many tracks opens the file only a few times.
constexpr size_t kAppendChunk = 1 << 20;

}  // namespace

void TrackBlocks::add(const CollectedRecord& record) {
    if (record.missed > 1) return;
    tracks_.push_back(record.track);
    points_.push_back(TrackPoint{record.time, record.x, record.y});
}

Status TrackBlocks::appendTo(const std::string& path, uint32_t trackCount) const {
    // Counting sort by track: stable, so each track keeps its points in
    // frame order.
    std::vector<size_t> start(size_t(trackCount) + 2, 0);
    for (const uint32_t t : tracks_)
        if (t >= 1 && t <= trackCount) ++start[t + 1];
    for (size_t t = 1; t < start.size(); ++t) start[t] += start[t - 1];
    std::vector<TrackPoint> sorted(start.back());
    std::vector<size_t> fill(start.begin(), start.end() - 1);
    for (size_t i = 0; i < tracks_.size(); ++i) {
        const uint32_t t = tracks_[i];
        if (t >= 1 && t <= trackCount) sorted[fill[t]++] = points_[i];
    }

    std::string pending;
    for (uint32_t t = 1; t <= trackCount; ++t) {
        pending += formatTrackBlock(sorted.data() + start[t], start[t + 1] - start[t]);
        if (pending.size() >= kAppendChunk || t == trackCount) {
            const Status appended = appendToLog(path, pending);
            if (!appended) return appended;
            pending.clear();
        }
    }
    return Status::success();
}

}  // namespace halvex
