#pragma once
// Particles that come within a few pixels of each other merge into one spot
// with one maximum, and their tracks would then swap or break. The tracks
// say where they expect their particles: a spot that is the nearest spot to
// two or more running tracks is fitted again as that many touching
// particles, and split when the picture bears it out.
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "analysis/spot_detector.h"

namespace halvex {

class MergedSpotSplitter {
public:
    // `expected`: where the running tracks expect their particles.
    // `radius`: how far from its expected place a track claims a spot.
    // `pixelNoise`: the noise of single pixels of the contrast.
    void split(SpotDetector& detector, std::span<const SpotModel> expected, double radius, double pixelNoise,
               std::vector<Spot>& spots);

    uint64_t splits() const { return splits_; }

private:
    SpotGrid grid_;
    std::vector<std::pair<uint32_t, uint32_t>> claims_;  // (spot, expected place)
    std::vector<SpotModel> near_;
    std::vector<Spot> out_, madeBySplits_;
    uint64_t splits_ = 0;
};

}  // namespace halvex
