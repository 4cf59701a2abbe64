#pragma once
// Tracks read from a CSV with a header line: the clip generator's truth
// ("frame,particle,x,y") or a batch run's result ("frame,time,track,colour,
// x,y,area,missed"). Columns are found by name: frame, x, y, and the track
// in "track" (else "particle"); other columns are ignored. Rows whose
// "missed" is 2 or more are positions carried forward over a missed
// detection, not measurements, and are left out.
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "base/status.h"

namespace halvex {

struct ScorePoint {
    uint32_t frame = 0;
    double x = 0;
    double y = 0;
};

struct TrackSet {
    // Tracks in order of their first row; each track's points by frame, at
    // most one per frame.
    std::vector<std::vector<ScorePoint>> tracks;

    size_t pointCount() const;
};

// A failure says "NAME line N: reason" (or why the file cannot be read).
Status parseTrackCsv(std::istream& in, const std::string& name, TrackSet& out);
Status readTrackCsv(const std::string& path, TrackSet& out);

}  // namespace halvex
