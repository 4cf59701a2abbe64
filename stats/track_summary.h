#pragma once
// One line of figures per track: its extent in frames and time, how far it
// went along its path and from start to end, its mean speed and straightness.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "stats/track_store.h"

namespace halvex {

struct TrackFigures {
    uint64_t track = 0;
    uint32_t firstFrame = 0;
    uint32_t lastFrame = 0;
    uint64_t points = 0;
    double durationSeconds = 0;          // (last - first frame) x seconds per frame
    double pathLength = 0;               // sum of the steps between successive points (px)
    double netDisplacement = 0;          // first point to last point (px)
    std::optional<double> meanSpeed;     // path / duration (px/s); none for a zero duration
    std::optional<double> straightness;  // net / path; none for a zero path
};

TrackFigures trackFigures(const Track& track, double secondsPerFrame);

// Writes one row per track:
//   track,first_frame,last_frame,points,duration_s,path_length,net_displacement,mean_speed,straightness
// and, with a pixel size (micrometres per pixel), path_length_um,
// net_displacement_um, mean_speed_um. Undefined figures are empty.
Status writeTrackSummary(const std::string& path, const std::vector<TrackFigures>& figures,
                         std::optional<double> pixelSize);

}  // namespace halvex
