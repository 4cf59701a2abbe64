#pragma once
// Every track of a run in memory, each as its measured points in frame
// order: the plain model that the statistics work on, read from the run's
// CSV (so they need nothing of the tracker that made it).
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "base/status.h"

namespace halvex {

struct TrackPoint {
    uint32_t frame = 0;
    double x = 0;
    double y = 0;
};

struct Track {
    uint64_t id = 0;
    std::vector<TrackPoint> points;  // increasing frames, one point per frame
};

struct TrackStore {
    std::vector<Track> tracks;  // in order of their first row
    // Seconds per frame as the CSV's times show it (NaN without times or
    // with a single frame); used only when the run does not state its rate.
    double secondsPerFrame = 0;
    uint64_t pointCount() const;
};

// Reads the CSV (see TrackRowReader); rows may come in any order, and a
// track with two points in one frame is refused.
Status readTrackStore(std::istream& in, const std::string& name, TrackStore& out);
Status readTrackStoreFile(const std::string& path, TrackStore& out);

}  // namespace halvex
