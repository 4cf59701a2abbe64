#include "analysis/threshold_factor.h"

#include <algorithm>
#include <cmath>

#include "analysis/contrast_maker.h"
#include "analysis/grid_cells.h"
#include "analysis/local_extremum.h"

namespace halvex {

namespace {

// A band must hold this many more maxima than mirrored minima, and this
// many lasting ones: one stray maximum is not a population of faint
// particles.
constexpr int kLeastExcess = 3;
// A maximum lasts when the frame before or after has one of at least this
// many noise units within kPartnerReach spot radii (or 3 px) of it.
constexpr double kPartnerLevel = 2.5;
constexpr double kPartnerReach = 2.0;
constexpr double kLeastPartnerReach = 3.0;
// The share of a band's maxima that must last beyond what chance
// neighbours explain. A faint particle's maximum is found again in the
// next frame only most of the time, so this share of lasting maxima
// already means a good share of particles.
constexpr double kLeastLastingShare = 1.0 / 3.0;

}  // namespace

double thresholdFactor(const DetectorSettings& settings, const std::vector<cv::Mat>& frames, double noise,
                       double usual) {
    if (!(noise > 0) || usual <= kLowestNoiseFactor || frames.size() < 2) return usual;
    const int bands = int(std::lround((usual - kLowestNoiseFactor) / kNoiseFactorStep));
    const double lowest = usual - bands * kNoiseFactorStep;
    auto bandOf = [&](double u) { return std::min(bands - 1, int((usual - u) / kNoiseFactorStep)); };
    // The mirrored minima between (usual - (b + 1) step) and (usual - b step)
    // noise below the floor, per band; the maxima above kPartnerLevel, per
    // frame, with their height in noise units as the peak.
    std::vector<int> minima(size_t(bands), 0);
    std::vector<std::vector<Spot>> maxima(frames.size());
    const int reach = std::max(1, int(std::lround(settings.sigma)));
    ContrastMaker maker(settings.sigma, settings.bright);
    ContrastPictures pictures;
    for (size_t f = 0; f < frames.size(); ++f) {
        maker.make(frames[f], pictures);
        const cv::Mat& smoothed = pictures.smoothed;
        for (int y = 0; y < smoothed.rows; ++y) {
            const float* row = smoothed.ptr<float>(y);
            for (int x = 0; x < smoothed.cols; ++x) {
                const double u = row[x] / noise;
                if (u >= kPartnerLevel && localExtremum(smoothed, x, y, reach))
                    maxima[f].push_back(Spot{double(x), double(y), float(u)});
                else if (-u >= lowest && -u < usual && localExtremum(smoothed, x, y, reach, true))
                    ++minima[size_t(bandOf(-u))];
            }
        }
    }

    // Per band: the maxima, those that last, and how many of them would
    // have a partner by chance (the neighbour frames' maxima scattered
    // at random).
    const double partnerReach = std::max(kLeastPartnerReach, kPartnerReach * settings.sigma);
    const double area = double(frames[0].cols) * frames[0].rows;
    std::vector<int> count(size_t(bands), 0), lasting(size_t(bands), 0);
    std::vector<double> byChance(size_t(bands), 0.0);
    std::vector<SpotGrid> grids(frames.size());
    for (size_t f = 0; f < frames.size(); ++f) grids[f].build(maxima[f], partnerReach);
    for (size_t f = 0; f < frames.size(); ++f) {
        double missChance = 1;
        for (const size_t g : {f - 1, f + 1})
            if (g < frames.size())
                missChance *= std::exp(-double(maxima[g].size()) * M_PI * partnerReach * partnerReach / area);
        for (const Spot& m : maxima[f]) {
            if (m.peak < lowest || m.peak >= usual) continue;
            const size_t b = size_t(bandOf(m.peak));
            ++count[b];
            byChance[b] += 1 - missChance;
            bool partner = false;
            for (const size_t g : {f - 1, f + 1})
                if (g < frames.size())
                    grids[g].forEachNear(m.x, m.y, [&](uint32_t i) {
                        const Spot& p = maxima[g][i];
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
