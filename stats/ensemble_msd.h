#pragma once
// The ensemble mean squared displacement of a run.
//
// Tracks with at least `minLength` points take part. The ensemble drift is
// the cumulative mean frame-to-frame displacement of these tracks: for every
// pair of successive frames (f, f + 1), the mean displacement of the tracks
// that have a point in both; the drift at frame f is the sum of those means
// over all steps before f (a step without such tracks adds nothing). Each
// point has the drift at its frame subtracted. Then for every lag L of
// 1..maxLag frames, the MSD is the mean of the squared displacement over all
// pairs of points of one track whose frames lie exactly L apart (pairs are
// found by frame number, so tracks with gaps contribute the pairs they have).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "stats/track_store.h"

namespace halvex {

struct MsdRow {
    uint32_t lagFrames = 0;
    double lagSeconds = 0;
    double msd = 0;  // px^2; meaningful only when pairs > 0
    uint64_t pairs = 0;
};

struct EnsembleMsd {
    std::vector<MsdRow> rows;  // lags 1..maxLag
    size_t tracks = 0;         // tracks that took part
};

EnsembleMsd ensembleMsd(const TrackStore& store, uint32_t minLength, uint32_t maxLag, double secondsPerFrame);

// Writes lag_frames,lag_s,msd_px2[,msd_um2],pairs: one row per lag with at
// least one pair.
Status writeMsdCsv(const std::string& path, const EnsembleMsd& msd, std::optional<double> pixelSize);

}  // namespace halvex
