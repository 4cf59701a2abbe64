#pragma once
// Scores of a tracking result against the ground truth, after Chenouard et
// al., "Objective comparison of particle tracking methods", Nature Methods
// 11, 281-289 (2014).
//
// X are the truth tracks, Y the result tracks; a track is a set of points,
// at most one per frame. With the gate e (5 px):
//
//   d(x, y) = sum over every frame in which x or y has a point of
//             min(|x(t) - y(t)|, e), where a frame in which only one of the
//             two has a point counts e.
//
// Each truth track is paired with one result track or with a dummy track
// (no points, so d = e * |x|); no result track serves two truth tracks. The
// pairing minimises the sum d(X, Y) of the distances of all pairs, found
// exactly by the Hungarian method. A truth track is only paired with a real
// track that does better than the dummy: a pairing that gains nothing moves
// no distance and is not counted as a found track.
//
//   d(X, 0)       = e * (points of all truth tracks)      (all paired with dummies)
//   d(Y', 0)      = e * (points of the unpaired result tracks Y')
//   alpha         = 1 - d(X, Y) / d(X, 0)                                  0..1
//   beta          = (d(X, 0) - d(X, Y)) / (d(X, 0) + d(Y', 0))             0..alpha
//   TP            = points of paired tracks in the same frame and closer than e
//   FN = truth points - TP,  FP = result points - TP
//   Jaccard points = TP / (TP + FN + FP)
//   Jaccard tracks = paired / (|X| + |Y| - paired)
//   RMSE          = root of the mean squared distance over the TP pairs
//
// Scores that divide by zero (no truth points, no tracks, no TP) are NaN.
#include <cstddef>
#include <cstdint>

#include "score/track_set.h"

namespace halvex {

constexpr double kScoreGate = 5.0;

struct ScoreOptions {
    double gate = kScoreGate;
    // A result covers only the frames its tracker looked at (a sampling
    // interval of 1 tracks every second frame). When set, truth points are
    // compared only in frames in which the result has a point; otherwise
    // in every frame.
    bool onlyResultFrames = true;
};

struct TrackingScores {
    size_t truthFrames = 0;     // frames with a truth point
    size_t framesCompared = 0;  // of those, the frames taken into account
    size_t truthTracks = 0, resultTracks = 0, pairedTracks = 0;
    size_t truthPoints = 0, resultPoints = 0, matchedPoints = 0;
    double alpha = 0, beta = 0, jaccardPoints = 0, jaccardTracks = 0, rmse = 0;
};

TrackingScores scoreTracks(const TrackSet& truth, const TrackSet& result, const ScoreOptions& options = {});

}  // namespace halvex
