#include "analysis/track_linker.h"

#include <algorithm>
#include <cmath>

namespace halvex {

namespace {

// A track's velocity is the mean of its steps, over about the last twenty
// once it has that many: for a diffusing particle it stays near zero, for a
// swimming one it settles on its heading.
constexpr double kVelocityWeight = 0.05;
// A few steps of a diffusing particle can point one way by chance, so a
// track's velocity counts only as far as its steps tell it from diffusion:
// by the weight 1 / (1 + kHeadingOdds e^-z), where z is the squared
// velocity over the variance its mean of n steps would have without any
// heading (the run's mean squared deviation of a step from its track's
// velocity, over n). Diffusing tracks are looked for about where they
// were; a track that keeps its heading gets its velocity in full within a
// few steps.
constexpr double kHeadingOdds = 16.0;
// A particle keeps about the same contrast from frame to frame, so a track
// remembers the mean peak contrast of its last few spots, and a link to a
// spot of different contrast costs more: a relative change r adds
// kPeakCost r^2 range^2, so a spot that differs by half the contrast or more
// costs as much as leaving the track and the spot unlinked. This is what
// keeps two tracks apart when their particles pass within a few pixels.
constexpr double kPeakWeight = 0.2;
constexpr double kPeakCost = 8.0;
// A track that went unseen for g frames has drifted g times as far in
// variance, so its squared distance counts 1/g; each frame it went unseen
// costs this share of the range squared (particles are seldom missed), so
// that of a running and a stale track at the same distance, the running one
// links. Both kinds compete in the same assignment: a running track whose
// own particle is missing does not take the spot of a particle that comes
// back to its stale track.
constexpr double kMissedFrameCost = 0.3;
// A track left without a spot, and a spot that starts a track, each cost
// this many search ranges squared: a link that costs more than both
// together is never made.
constexpr double kUnlinkedCost = 1.0;

}  // namespace

TrackLinker::TrackLinker(const LinkSettings& settings) : settings_(settings) {}

uint32_t TrackLinker::find(uint32_t node) {
    while (parent_[node] != node) {
        parent_[node] = parent_[parent_[node]];
        node = parent_[node];
    }
    return node;
}

double TrackLinker::headingWeight(const Track& t) const {
    // Until the run has seen a step beside a velocity there is nothing to
    // tell diffusion from a heading by, and the velocity counts in full.
    if (deviationCount_ == 0) return 1.0;
    const double spread = deviations_ / double(deviationCount_);
    const double v2 = t.vx * t.vx + t.vy * t.vy;
    if (spread <= 0) return v2 > 0 ? 1.0 : 0.0;
    // The velocity is the mean of the last 1 / kVelocityWeight steps, then
    // a running mean as steady as one of (2 - w) / w steps.
    const double n = double(t.steps) * kVelocityWeight <= 1.0 ? double(t.steps)
                                                              : (2.0 - kVelocityWeight) / kVelocityWeight;
    return 1.0 / (1.0 + kHeadingOdds * std::exp(-n * v2 / spread));
}

void TrackLinker::expected(std::vector<SpotModel>& out) const {
    out.clear();
    for (const Track& t : open_) {
        if (t.lastStep != step_) continue;
        const bool ahead = settings_.predict && t.moving;
        const double w = ahead ? headingWeight(t) : 0.0;
        out.push_back(SpotModel{t.x + w * t.vx, t.y + w * t.vy, 0.0});
    }
}

void TrackLinker::closeAll(std::vector<uint32_t>& closed) {
    for (const Track& t : open_) closed.push_back(t.id);
    open_.clear();
}

void TrackLinker::link(const std::vector<Spot>& spots, std::vector<uint32_t>& ids,
                       std::vector<uint32_t>& closed) {
    ++step_;
    // Tracks that have missed more than `memory` frames are finished.
    const uint64_t reach = uint64_t(settings_.memory) + 1;
    size_t kept = 0;
    for (const Track& t : open_) {
        if (step_ - t.lastStep > reach)
            closed.push_back(t.id);
        else
            open_[kept++] = t;
    }
    open_.resize(kept);

    const double range = settings_.searchRange;
    const size_t nt = open_.size(), ns = spots.size();

    // Where each track is looked for.
    px_.resize(nt);
    py_.resize(nt);
    for (size_t i = 0; i < nt; ++i) {
        const Track& t = open_[i];
        const double gap = double(step_ - t.lastStep);
        const double ahead = settings_.predict && t.moving ? headingWeight(t) * gap : 0.0;
        px_[i] = t.x + ahead * t.vx;
        py_[i] = t.y + ahead * t.vy;
    }

    // Spots by grid cell; each track's candidates lie in its cell's 3 x 3.
    grid_.build(spots, range);
    spotTrack_.assign(ns, -1);
    assign(spots);

    ids.resize(ns);
    for (size_t j = 0; j < ns; ++j) {
        const Spot& s = spots[j];
        if (spotTrack_[j] < 0) {
            ids[j] = nextId_++;
            open_.push_back(Track{ids[j], s.x, s.y, 0.0, 0.0, step_, false, 0, double(s.peak)});
            continue;
        }
        Track& t = open_[size_t(spotTrack_[j])];
        const double gap = double(step_ - t.lastStep);
        const double stepX = (s.x - t.x) / gap, stepY = (s.y - t.y) / gap;
        // The velocity is the mean of the steps so far (the latest few
        // weigh most): random steps average out, a steady heading stays.
        if (t.moving) {
            deviations_ += (stepX - t.vx) * (stepX - t.vx) + (stepY - t.vy) * (stepY - t.vy);
            ++deviationCount_;
        }
        ++t.steps;
        const double w = std::max(1.0 / double(t.steps), kVelocityWeight);
        t.vx += w * (stepX - t.vx);
        t.vy += w * (stepY - t.vy);
        t.moving = true;
        t.peak += std::max(1.0 / double(t.steps + 1), kPeakWeight) * double(s.peakTrust) *
                  (double(s.peak) - t.peak);
        t.x = s.x;
        t.y = s.y;
        t.lastStep = step_;
        ids[j] = t.id;
    }
}

void TrackLinker::assign(const std::vector<Spot>& spots) {
    const double range = settings_.searchRange;
    const double range2 = range * range;
    const size_t nt = open_.size(), ns = spots.size();
    edges_.clear();
    for (size_t i = 0; i < nt; ++i) {
        const double gap = double(step_ - open_[i].lastStep);
        const double missed = kMissedFrameCost * range2 * (gap - 1);
        grid_.forEachNear(px_[i], py_[i], [&](uint32_t j) {
            const Spot& s = spots[j];
            const double ex = s.x - px_[i], ey = s.y - py_[i];
            const double d2 = ex * ex + ey * ey;
            if (d2 > range2) return;
            const double rel = peakChange(double(s.peak), open_[i].peak);
            const double contrast = double(s.peakTrust) * kPeakCost * rel * rel * range2;
            edges_.push_back(Edge{uint32_t(i), j, d2 / gap + missed + contrast});
        });
    }

    // Groups of tracks and spots joined by candidate links.
    parent_.resize(nt + ns);
    for (size_t n = 0; n < parent_.size(); ++n) parent_[n] = uint32_t(n);
    for (const Edge& e : edges_) {
        const uint32_t a = find(e.track), b = find(uint32_t(nt + e.spot));
        if (a != b) parent_[std::max(a, b)] = std::min(a, b);
    }
    // Edges by group (the group's root), in a stable order.
    std::vector<std::pair<uint32_t, uint32_t>>& byGroup = byGroup_;
    byGroup.clear();
    for (size_t k = 0; k < edges_.size(); ++k) byGroup.emplace_back(find(edges_[k].track), uint32_t(k));
    std::sort(byGroup.begin(), byGroup.end());

    std::vector<uint32_t>& groupTracks = groupTracks_;
    std::vector<uint32_t>& groupSpots = groupSpots_;
    std::vector<Edge>& groupEdges = groupEdges_;
    for (size_t k = 0; k < byGroup.size();) {
        size_t end = k;
        while (end < byGroup.size() && byGroup[end].first == byGroup[k].first) ++end;
        groupTracks.clear();
        groupSpots.clear();
        groupEdges.clear();
        for (size_t e = k; e < end; ++e) {
            const Edge& edge = edges_[byGroup[e].second];
            groupEdges.push_back(edge);
            groupTracks.push_back(edge.track);
            groupSpots.push_back(edge.spot);
        }
        std::sort(groupTracks.begin(), groupTracks.end());
        groupTracks.erase(std::unique(groupTracks.begin(), groupTracks.end()), groupTracks.end());
        std::sort(groupSpots.begin(), groupSpots.end());
        groupSpots.erase(std::unique(groupSpots.begin(), groupSpots.end()), groupSpots.end());
        // A lone candidate links as the solve would link it: when it costs
        // no more than leaving the track and the spot unlinked.
        if (groupEdges.size() == 1) {
            if (groupEdges[0].cost <= 2 * kUnlinkedCost * range2)
                spotTrack_[groupEdges[0].spot] = groupEdges[0].track;
        } else
            solveGroup(groupTracks, groupSpots, groupEdges, spotTrack_);
        k = end;
    }
}

void TrackLinker::solveGroup(const std::vector<uint32_t>& tracks, const std::vector<uint32_t>& spots,
                             const std::vector<Edge>& edges, std::vector<int64_t>& spotTrack) {
    // Square problem of n tracks and m spots: rows are the tracks and one
    // "new track" row per spot, columns the spots and one "no spot" column
    // per track, each costing kUnlinkedCost range squared; the two kinds of
    // dummy meet at no cost.
    const size_t n = tracks.size(), m = spots.size(), size = n + m;
    const double range2 = settings_.searchRange * settings_.searchRange;
    const double unlinked = kUnlinkedCost * range2;
    const double forbidden = 4.0 * double(size + 1) * range2 + 1.0;
    std::vector<double>& cost = cost_;
    cost.assign(size * size, forbidden);
    auto rowOf = [&](uint32_t track) {
        return size_t(std::lower_bound(tracks.begin(), tracks.end(), track) - tracks.begin());
    };
    auto columnOf = [&](uint32_t spot) {
        return size_t(std::lower_bound(spots.begin(), spots.end(), spot) - spots.begin());
    };
    for (const Edge& e : edges) cost[rowOf(e.track) * size + columnOf(e.spot)] = e.cost;
    for (size_t i = 0; i < n; ++i) cost[i * size + m + i] = unlinked;
    for (size_t j = 0; j < m; ++j) {
        cost[(n + j) * size + j] = unlinked;
        for (size_t i = 0; i < n; ++i) cost[(n + j) * size + m + i] = 0.0;
    }
    std::vector<size_t>& column = column_;
    matching_.solve(cost, size, column);
    for (size_t i = 0; i < n; ++i)
        if (column[i] < m && cost[i * size + column[i]] < forbidden) spotTrack[spots[column[i]]] = tracks[i];
}

}  // namespace halvex
