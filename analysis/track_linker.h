#pragma once
// Links the spots of successive frames into tracks.
//
// Each frame's spots are assigned to the open tracks so that the sum of the
// squared distances of the links (plus a term for a change of the spot's
// peak contrast) is the smallest possible, where a track may
// only take a spot within the search range of its last position (or of the
// position its constant velocity predicts), and leaving a track or a spot
// unlinked costs the square of the search range. A track's velocity is the
// mean of its recent steps: near zero for a diffusing particle, its heading
// for a swimming one, and it is trusted only as far as the steps tell a
// heading from diffusion. Only nearby tracks and
// spots compete, so the candidates are found on a grid of search-range cells
// and every connected group of candidates is solved on its own, exactly.
// Tracks that missed frames compete with the running ones in the same
// assignment: their squared distance is divided by the frames since they
// were seen (a diffusing particle's spread grows with time), and each frame
// missed costs a fixed share of the range squared. A track that finds no
// spot stays open for `memory` more frames (a particle that blinks out keeps
// its track); after that it is closed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/grid_cells.h"
#include "analysis/refine_centre.h"
#include "analysis/search_range.h"
#include "analysis/spot.h"
#include "base/min_cost_matching.h"

namespace halvex {

struct LinkSettings {
    double searchRange = kDefaultSearchRange;  // px, > 0
    uint32_t memory = 3;                       // frames a track may miss and still continue
    bool predict = true;                       // search around last position + velocity x frames since
};

class TrackLinker {
public:
    explicit TrackLinker(const LinkSettings& settings);

    // Links the spots of the next frame. ids[i] becomes the track of
    // spots[i]: an open track, or a new one (ids 1, 2, ... in order of first
    // appearance, never reused). The ids of the tracks closed by this frame
    // (unseen for more than `memory` frames) are appended to `closed`.
    void link(const std::vector<Spot>& spots, std::vector<uint32_t>& ids, std::vector<uint32_t>& closed);
    // Closes every open track (the run has ended), appending their ids.
    void closeAll(std::vector<uint32_t>& closed);

    // Where the tracks seen in the last frame expect their particles in the
    // next one (their last positions, moved on at their velocity with
    // `predict`); the amplitudes are left 0.
    void expected(std::vector<SpotModel>& out) const;

    uint32_t trackCount() const { return nextId_ - 1; }
    size_t openCount() const { return open_.size(); }

private:
    struct Track {
        uint32_t id;
        double x, y;    // last position
        double vx, vy;  // px per frame, from the last link
        uint64_t lastStep;
        bool moving;     // has a velocity (two points or more)
        uint32_t steps;  // links so far
        double peak;     // running mean of its spots' peak contrast
    };
    struct Edge {
        uint32_t track;  // index into open_
        uint32_t spot;
        double cost;
    };
    uint32_t find(uint32_t node);
    // How far the track's velocity is trusted for the next place, 0..1.
    double headingWeight(const Track& t) const;
    void assign(const std::vector<Spot>& spots);
    void solveGroup(const std::vector<uint32_t>& tracks, const std::vector<uint32_t>& spots,
                    const std::vector<Edge>& edges, std::vector<int64_t>& spotTrack);

    LinkSettings settings_;
    std::vector<Track> open_;
    uint64_t step_ = 0;
    uint32_t nextId_ = 1;
    // Sum and count of the squared deviations of the steps from their
    // tracks' velocities, over the run.
    double deviations_ = 0;
    uint64_t deviationCount_ = 0;

    // Working space kept between frames.
    std::vector<double> px_, py_;
    SpotGrid grid_;
    std::vector<Edge> edges_;
    std::vector<uint32_t> parent_;
    std::vector<int64_t> spotTrack_;                      // open_ index linked to each spot, -1 none
    std::vector<std::pair<uint32_t, uint32_t>> byGroup_;  // (group root, edge index)
    std::vector<uint32_t> groupTracks_, groupSpots_;
    std::vector<Edge> groupEdges_;
    std::vector<double> cost_;
    std::vector<size_t> column_;
    MinCostMatching matching_;
};

}  // namespace halvex
