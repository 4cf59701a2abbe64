/*
 * Groups the rows of a TrackRowReader by track, then puts each track's points in frame order and
 * looks for duplicates. A failure while reading rows or checking tracks can leave `out` partly
 * filled, so use it only after success.
 */
#include "stats/track_store.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <unordered_map>

#include "stats/track_row_reader.h"

namespace halvex {

uint64_t TrackStore::pointCount() const {
    uint64_t n = 0;
    for (const Track& t : tracks) n += t.points.size();
    return n;
}

Status readTrackStore(std::istream& in, const std::string& name, TrackStore& out) {
    out = TrackStore{};
    TrackRowReader reader(in, name);
    if (Status s = reader.header(); !s) return s;

    // Holds positions in out.tracks rather than pointers, which would dangle when the vector
    // grows.
    std::unordered_map<uint64_t, size_t> index;
    // The row with the highest frame gives the frame interval: time / frame.
    TrackRow row, latest;
    bool any = false;
    while (reader.next(row)) {
        // For a known id emplace() changes nothing and returns the stored position; a new id gets
        // the current size, which is where the next line appends its track.
        const auto [it, added] = index.emplace(row.track, out.tracks.size());
        if (added) out.tracks.push_back(Track{row.track, {}});
        out.tracks[it->second].points.push_back(TrackPoint{row.frame, row.x, row.y});
        if (!any || row.frame > latest.frame) latest = row;
        any = true;
    }
    if (!reader.status()) return reader.status();

    // Counts time from frame 0: frame 50 at 2 s gives 0.04. The frame test avoids dividing by
    // zero.
    out.secondsPerFrame =
        any && latest.frame > 0 && std::isfinite(latest.time) ? latest.time / latest.frame : std::nan("");
    for (Track& track : out.tracks) {
        auto& p = track.points;
        if (!std::is_sorted(p.begin(), p.end(),
                            [](const TrackPoint& a, const TrackPoint& b) { return a.frame < b.frame; }))
            std::stable_sort(p.begin(), p.end(),
                             [](const TrackPoint& a, const TrackPoint& b) { return a.frame < b.frame; });
        // Sorting has put equal frames side by side, so comparing neighbours is enough.
        const auto twice = std::adjacent_find(
            p.begin(), p.end(), [](const TrackPoint& a, const TrackPoint& b) { return a.frame == b.frame; });
        if (twice != p.end())
            return Status::failure(name + ": track " + std::to_string(track.id) +
                                   " has two points in frame " + std::to_string(twice->frame));
    }
    return {};
}

Status readTrackStoreFile(const std::string& path, TrackStore& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Status::failure("cannot read " + path);
    return readTrackStore(in, path, out);
}

}  // namespace halvex
