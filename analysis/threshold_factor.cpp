#include "analysis/threshold_factor.h"

#include <algorithm>
#include <cmath>

#include "analysis/grid_cells.h"

namespace halvex {

namespace {

// A band must hold this many more maxima than mirrored minima, and this
// many lasting ones: one stray maximum is not a population of faint
// particles.
constexpr int kLeastExcess = 3;
// A maximum lasts when the frame before or after has one (of at least
// kExtremumLevel noise units) within kPartnerReach spot radii (or 3 px) of
// it.
constexpr double kPartnerReach = 2.0;
constexpr double kLeastPartnerReach = 3.0;
// The share of a band's maxima that must last beyond what chance
// neighbours explain. A faint particle's maximum is found again in the
// next frame only most of the time, so this share of lasting maxima
// already means a good share of particles.
constexpr double kLeastLastingShare = 1.0 / 3.0;
static_assert(kExtremumLevel <= kLowestNoiseFactor, "the extrema found must include the lowest band");

}  // namespace

double thresholdFactor(const std::vector<FrameExtrema>& extrema, double sigma, cv::Size picture,
                       double usual) {
    if (usual <= kLowestNoiseFactor || extrema.size() < 2 || picture.area() <= 0) return usual;
    const int bands = int(std::lround((usual - kLowestNoiseFactor) / kNoiseFactorStep));
    const double lowest = usual - bands * kNoiseFactorStep;
    // Band b holds the extrema between (usual - (b + 1) step) and
    // (usual - b step) noise units from the floor.
    auto inBands = [&](const Spot& e) { return e.peak >= lowest && e.peak < usual; };
    auto bandOf = [&](const Spot& e) {
        return size_t(std::min(bands - 1, int((usual - e.peak) / kNoiseFactorStep)));
    };
    std::vector<int> minima(size_t(bands), 0);
    for (const FrameExtrema& e : extrema)
        for (const Spot& m : e.minima)
            if (inBands(m)) ++minima[bandOf(m)];

    // Per band: the maxima, those that last, and how many of them would
    // have a partner by chance (the neighbour frames' maxima scattered
    // at random).
    const double partnerReach = std::max(kLeastPartnerReach, kPartnerReach * sigma);
    const double area = double(picture.area());
    std::vector<int> count(size_t(bands), 0), lasting(size_t(bands), 0);
    std::vector<double> byChance(size_t(bands), 0.0);
    const size_t frames = extrema.size();
    std::vector<SpotGrid> grids(frames);
    for (size_t f = 0; f < frames; ++f) grids[f].build(extrema[f].maxima, partnerReach);
    for (size_t f = 0; f < frames; ++f) {
        double missChance = 1;
        for (const size_t g : {f - 1, f + 1})
            if (g < frames)
                missChance *=
                    std::exp(-double(extrema[g].maxima.size()) * M_PI * partnerReach * partnerReach / area);
        for (const Spot& m : extrema[f].maxima) {
            if (!inBands(m)) continue;
            const size_t b = bandOf(m);
            ++count[b];
            byChance[b] += 1 - missChance;
            bool partner = false;
            for (const size_t g : {f - 1, f + 1})
                if (g < frames)
                    grids[g].forEachNear(m.x, m.y, [&](uint32_t i) {
                        const Spot& p = extrema[g].maxima[i];
                        partner = partner || std::hypot(p.x - m.x, p.y - m.y) <= partnerReach;
                    });
            if (partner) ++lasting[b];
        }
    }

    double factor = usual;
    for (size_t b = 0; b < size_t(bands); ++b) {
        const int m = count[b], n = minima[b];
        // Lasting beyond chance, as a share of all that could.
        const double chance = m > 0 ? byChance[b] / m : 0;
        const double lastingBeyond = chance < 1 ? (lasting[b] - byChance[b]) / (1 - chance) : 0;
        if (m < 2 * n || m - n < kLeastExcess) break;
        if (lastingBeyond < std::max(double(kLeastExcess), kLeastLastingShare * m)) break;
        factor -= kNoiseFactorStep;
    }
    return factor;
}

}  // namespace halvex
