/*
 * Matches result tracks to truth tracks at the lowest total distance and derives the scores from
 * that matching. The truth is first reduced to the frames to be compared; then per-pair sums over
 * shared frames feed a cost matrix, and the assignment found on it decides which points are
 * compared for matches. The pair tables are flat arrays indexed i * ny + j, while the cost matrix
 * has ny + nx entries per row. Each track's points must be sorted by frame, with at most one per
 * frame.
 */
#include "score/tracking_scores.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/min_cost_matching.h"

namespace halvex {

namespace {

using Track = std::vector<ScorePoint>;

double distance(const ScorePoint& a, const ScorePoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }

std::vector<uint32_t> framesOf(const std::vector<Track>& tracks) {
    std::vector<uint32_t> frames;
    for (const Track& t : tracks)
        for (const ScorePoint& p : t) frames.push_back(p.frame);
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return frames;
}

// The truth tracks with only the points in `frames`; tracks left empty go.
std::vector<Track> keepFrames(const std::vector<Track>& tracks, const std::vector<uint32_t>& frames) {
    // The binary search needs `frames` sorted, as framesOf returns it. Dropping emptied tracks
    // keeps them out of the track count and so out of the Jaccard score for tracks.
    std::vector<Track> kept;
    for (const Track& t : tracks) {
        Track k;
        for (const ScorePoint& p : t)
            if (std::binary_search(frames.begin(), frames.end(), p.frame)) k.push_back(p);
        if (!k.empty()) kept.push_back(std::move(k));
    }
    return kept;
}

// Walks the frames two tracks share (both sorted by frame).
template <typename Visit>
void forCommonFrames(const Track& a, const Track& b, Visit visit) {
    // The track with the earlier frame advances alone; on equal frames both advance, which is
    // enough because a frame occurs once per track.
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].frame < b[j].frame)
            ++i;
        else if (b[j].frame < a[i].frame)
            ++j;
        else
            visit(a[i++], b[j++]);
    }
}

struct ResultPoint {
    uint32_t frame;
    uint32_t track;
    ScorePoint point;
};

// The NaN passes through the later 1 - ratio and sqrt, so the scores need no zero checks of their
// own.
double ratio(double num, double den) {
    return den > 0 ? num / den : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

TrackingScores scoreTracks(const TrackSet& truthSet, const TrackSet& result, const ScoreOptions& options) {
    const double gate = options.gate;
    const std::vector<Track>& ys = result.tracks;
    const std::vector<uint32_t> truthFrames = framesOf(truthSet.tracks);
    const std::vector<Track> xs =
        options.onlyResultFrames ? keepFrames(truthSet.tracks, framesOf(ys)) : truthSet.tracks;

    TrackingScores s;
    s.truthFrames = truthFrames.size();
    s.framesCompared = framesOf(xs).size();
    if (!options.onlyResultFrames) s.framesCompared = s.truthFrames;
    const size_t nx = xs.size(), ny = ys.size();
    s.truthTracks = nx;
    s.resultTracks = ny;
    for (const Track& t : xs) s.truthPoints += t.size();
    for (const Track& t : ys) s.resultPoints += t.size();

    // Sum of min(d, gate) and count of the frames each pair shares, from
    // the result points sorted by frame.
    std::vector<ResultPoint> byFrame;
    byFrame.reserve(s.resultPoints);
    for (uint32_t j = 0; j < ny; ++j)
        for (const ScorePoint& p : ys[j]) byFrame.push_back({p.frame, j, p});
    // Order within one frame does not matter: those points belong to different tracks and go to
    // different sums.
    std::sort(byFrame.begin(), byFrame.end(),
              [](const ResultPoint& a, const ResultPoint& b) { return a.frame < b.frame; });
    std::vector<double> sharedSum(nx * ny, 0.0);
    std::vector<uint32_t> shared(nx * ny, 0);
    for (size_t i = 0; i < nx; ++i) {
        for (const ScorePoint& p : xs[i]) {
            auto it = std::lower_bound(byFrame.begin(), byFrame.end(), p.frame,
                                       [](const ResultPoint& r, uint32_t f) { return r.frame < f; });
            for (; it != byFrame.end() && it->frame == p.frame; ++it) {
                sharedSum[i * ny + it->track] += std::min(distance(p, it->point), gate);
                ++shared[i * ny + it->track];
            }
        }
    }

    // Cost matrix: the result tracks, then one dummy column per truth track.
    // A real pair that does no better than the dummy gets a cost above any
    // all-dummy pairing, so it is never chosen.
    double allDummies = 0;
    for (const Track& t : xs) allDummies += gate * double(t.size());
    // With blocked above allDummies, one blocked cell already costs more than giving every truth
    // track its dummy, which is always possible because there are nx dummy columns.
    const double blocked = 2 * allDummies + 1;
    const size_t columns = ny + nx;
    std::vector<double> cost(nx * columns, 0.0);
    for (size_t i = 0; i < nx; ++i) {
        const double dummy = gate * double(xs[i].size());
        for (size_t j = 0; j < ny; ++j) {
            const size_t k = i * ny + j;
            // Each shared frame is counted once in both sizes, so it is taken off twice. With gate
            // 5, 10 truth points, 8 result points and 6 shared frames at distance 1, unshared is 6
            // and d is 5 * 6 + 6 = 36, which beats the dummy's 50.
            const double unshared = double(xs[i].size() + ys[j].size()) - 2.0 * shared[k];
            const double d = gate * unshared + sharedSum[k];
            cost[i * columns + j] = shared[k] > 0 && d < dummy ? d : blocked;
        }
        for (size_t j = ny; j < columns; ++j) cost[i * columns + j] = dummy;
    }
    const std::vector<size_t> pairing = minCostAssignment(cost, nx, columns);

    double dXY = 0, squares = 0;
    std::vector<char> paired(ny, 0);
    for (size_t i = 0; i < nx; ++i) {
        const size_t j = pairing[i];
        dXY += cost[i * columns + j];
        // Columns from ny on are dummies: their cost counts towards dXY, but there is no result
        // track to mark or compare.
        if (j >= ny) continue;
        paired[j] = 1;
        ++s.pairedTracks;
        forCommonFrames(xs[i], ys[j], [&](const ScorePoint& a, const ScorePoint& b) {
            const double d = distance(a, b);
            // A distance of exactly the gate is no match, just as it gains nothing over a missing
            // point in the cost.
            if (d < gate) {
                ++s.matchedPoints;
                squares += d * d;
            }
        });
    }
    double dUnpaired = 0;
    for (size_t j = 0; j < ny; ++j)
        if (!paired[j]) dUnpaired += gate * double(ys[j].size());

    s.alpha = 1 - ratio(dXY, allDummies);
    // With allDummies 50, dXY 36 and one unpaired result track of 4 points, alpha is 0.28 and beta
    // is 14 / 70 = 0.2, so spurious tracks lower beta alone.
    s.beta = ratio(allDummies - dXY, allDummies + dUnpaired);
    const double tp = double(s.matchedPoints);
    s.jaccardPoints = ratio(tp, double(s.truthPoints + s.resultPoints) - tp);
    s.jaccardTracks = ratio(double(s.pairedTracks), double(nx + ny - s.pairedTracks));
    s.rmse = std::sqrt(ratio(squares, tp));
    return s;
}

}  // namespace halvex
