/*
 * Reduces a track's points to its extent, lengths and ratios, and writes such figures as CSV rows.
 * Lengths stay in pixels until the writer scales them, which it does only when given a pixel size.
 */
#include "stats/track_summary.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "stats/csv_file.h"

namespace halvex {

// Points must be in frame order, or the unsigned frame difference could wrap. Frames 0, 1, 2 at
// (0,0), (3,4), (3,0) with 0.5 s per frame give path 5 + 4 = 9, net 3, duration 1 and speed 9.
TrackFigures trackFigures(const Track& track, double secondsPerFrame) {
    TrackFigures f;
    f.track = track.id;
    const auto& p = track.points;
    f.points = p.size();
    if (p.empty()) return f;
    f.firstFrame = p.front().frame;
    f.lastFrame = p.back().frame;
    f.durationSeconds = double(f.lastFrame - f.firstFrame) * secondsPerFrame;
    for (size_t i = 1; i < p.size(); ++i)
        f.pathLength += std::hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y);
    f.netDisplacement = std::hypot(p.back().x - p.front().x, p.back().y - p.front().y);
    // Also false for NaN, so an unknown frame interval leaves the speed unset.
    if (f.durationSeconds > 0) f.meanSpeed = f.pathLength / f.durationSeconds;
    if (f.pathLength > 0) f.straightness = f.netDisplacement / f.pathLength;
    return f;
}

Status writeTrackSummary(const std::string& path, const std::vector<TrackFigures>& figures,
                         std::optional<double> pixelSize) {
    CsvFile out;
    if (Status s = out.open(path); !s) return s;
    out.line(
        std::string("track,first_frame,last_frame,points,duration_s,path_length,net_displacement,mean_speed,"
                    "straightness") +
        (pixelSize ? ",path_length_um,net_displacement_um,mean_speed_um" : ""));
    for (const TrackFigures& f : figures) {
        std::string row = std::to_string(f.track) + ',' + std::to_string(f.firstFrame) + ',' +
                          std::to_string(f.lastFrame) + ',' + std::to_string(f.points) + ',' +
                          csvNumber(f.durationSeconds) + ',' + csvNumber(f.pathLength) + ',' +
                          csvNumber(f.netDisplacement) + ',' + csvNumber(f.meanSpeed) + ',' +
                          csvNumber(f.straightness);
        // Must match the extra header columns in condition and order. Straightness is a ratio and
        // needs no scaled column.
        if (pixelSize) {
            const double s = *pixelSize;
            row += ',' + csvNumber(f.pathLength * s) + ',' + csvNumber(f.netDisplacement * s) + ',' +
                   csvNumber(f.meanSpeed ? std::optional<double>(*f.meanSpeed * s) : std::nullopt);
        }
        out.line(row);
    }
    return out.close();
}

}  // namespace halvex
