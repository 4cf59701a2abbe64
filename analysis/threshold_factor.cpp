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
// A minimum within this many spot radii (or 3 px) of a particle's maximum
// may be the particle's own ring, halo or ringing.
constexpr double kParticleReach = 3.0;
// The tail counts as heavy beyond this many times what Gaussian noise
// shows (H.264 at its usual rates shows up to about three times, with no
// harm done), and with at least kLeastTail minima beyond the usual factor
// over the frames: a few stray ones prove nothing.
constexpr double kTailExcess = 5.0;
constexpr int kLeastTail = 10;
// A band above the usual factor counts as noise with at least this many
// mirrored minima in it over the frames.
constexpr int kLeastBandNoise = 2;
// The particles' low peaks: this share of the maxima that last lie below.
constexpr double kLowPeakShare = 0.1;
// The threshold rises to this share of those peaks at most.
constexpr double kLowPeakMargin = 0.5;

}  // namespace

namespace {

// The maxima in each band of the contrast, those that last, and how many
// of them would have a partner by chance (the neighbour frames' maxima
// scattered at random).
struct MaximaBands {
    std::vector<int> count, lasting;
    std::vector<double> byChance;

    // How many of band b's maxima last beyond chance, as a share of all
    // that could.
    double lastingBeyondChance(size_t b) const {
        const double chance = count[b] > 0 ? byChance[b] / count[b] : 0;
        return chance < 1 ? (lasting[b] - byChance[b]) / (1 - chance) : 0;
    }
};

// The maxima of `bands` bands: inBands(peak) tells whether a maximum's peak
// falls into one, bandOf(peak) into which; lasted(spot) is called for each
// of them that lasts.
template <typename InBands, typename BandOf, typename Lasted = void (*)(const Spot&)>
MaximaBands countMaxima(
    const std::vector<FrameExtrema>& extrema, double sigma, cv::Size picture, int bands, InBands inBands,
    BandOf bandOf, Lasted lasted = [](const Spot&) {}) {
    const double partnerReach = std::max(kLeastPartnerReach, kPartnerReach * sigma);
    const double area = double(picture.area());
    MaximaBands out{std::vector<int>(size_t(bands), 0), std::vector<int>(size_t(bands), 0),
                    std::vector<double>(size_t(bands), 0.0)};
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
            if (!inBands(m.peak)) continue;
            const size_t b = bandOf(m.peak);
            ++out.count[b];
            out.byChance[b] += 1 - missChance;
            bool partner = false;
            for (const size_t g : {f - 1, f + 1})
                if (g < frames)
                    grids[g].forEachNear(m.x, m.y, [&](uint32_t i) {
                        const Spot& p = extrema[g].maxima[i];
                        partner = partner || std::hypot(p.x - m.x, p.y - m.y) <= partnerReach;
                    });
            if (partner) {
                ++out.lasting[b];
                lasted(m);
            }
        }
    }
    return out;
}

}  // namespace

std::vector<double> noiseMinima(const std::vector<FrameExtrema>& extrema, double sigma, double usual) {
    // Without a frame beside them, whether minima stay cannot be told.
    if (extrema.size() < 2) return {};
    const double near = std::max(kLeastPartnerReach, kParticleReach * sigma);
    const double partnerReach = std::max(kLeastPartnerReach, kPartnerReach * sigma);
    const size_t frames = extrema.size();
    std::vector<SpotGrid> minimaGrids(frames);
    for (size_t f = 0; f < frames; ++f) minimaGrids[f].build(extrema[f].minima, partnerReach);
    std::vector<double> peaks;
    std::vector<Spot> particles;
    SpotGrid particleGrid;
    for (size_t f = 0; f < frames; ++f) {
        particles.clear();
        for (const Spot& m : extrema[f].maxima)
            if (m.peak >= usual) particles.push_back(m);
        particleGrid.build(particles, near);
        for (const Spot& m : extrema[f].minima) {
            if (m.peak < kLowestNoiseFactor) continue;
            if (particleGrid.anyWithin(particles, m.x, m.y, near, particles.size())) continue;
            bool stays = false;
            for (const size_t g : {f - 1, f + 1})
                if (g < frames)
                    stays = stays || minimaGrids[g].anyWithin(extrema[g].minima, m.x, m.y, partnerReach,
                                                              extrema[g].minima.size());
            if (!stays) peaks.push_back(m.peak);
        }
    }
    std::sort(peaks.begin(), peaks.end());
    return peaks;
}

double thresholdFactor(const std::vector<FrameExtrema>& extrema, double sigma, cv::Size picture,
                       double usual) {
    if (usual <= kLowestNoiseFactor || extrema.size() < 2 || picture.area() <= 0) return usual;
    const int bands = int(std::lround((usual - kLowestNoiseFactor) / kNoiseFactorStep));
    const double lowest = usual - bands * kNoiseFactorStep;
    // Band b holds the extrema between (usual - (b + 1) step) and
    // (usual - b step) noise units from the floor.
    auto inBands = [&](double peak) { return peak >= lowest && peak < usual; };
    auto bandOf = [&](double peak) {
        return size_t(std::min(bands - 1, int((usual - peak) / kNoiseFactorStep)));
    };
    std::vector<int> minima(size_t(bands), 0);
    for (const FrameExtrema& e : extrema)
        for (const Spot& m : e.minima)
            if (inBands(m.peak)) ++minima[bandOf(m.peak)];
    const MaximaBands maxima = countMaxima(extrema, sigma, picture, bands, inBands, bandOf);

    double factor = usual;
    for (size_t b = 0; b < size_t(bands); ++b) {
        const int m = maxima.count[b], n = minima[b];
        if (2 * m < 3 * n || m - n < kLeastExcess) break;
        if (maxima.lastingBeyondChance(b) < std::max(double(kLeastExcess), kLeastLastingShare * m)) break;
        factor -= kNoiseFactorStep;
    }
    return factor;
}

double noiseBandFactor(const std::vector<FrameExtrema>& extrema, const std::vector<double>& noisePeaks,
                       double sigma, cv::Size picture, double usual) {
    if (extrema.size() < 2 || picture.area() <= 0) return usual;
    const int bands = int(std::lround((kHighestFactorShare - 1) * usual / kNoiseFactorStep));
    if (bands < 1) return usual;
    // Band b holds the extrema between (usual + b step) and
    // (usual + (b + 1) step) noise units from the floor; the last band
    // also all above.
    auto inBands = [&](double peak) { return peak >= usual; };
    auto bandOf = [&](double peak) {
        return size_t(std::min(double(bands - 1), std::floor((peak - usual) / kNoiseFactorStep)));
    };
    std::vector<int> noise(size_t(bands), 0);
    for (const double peak : noisePeaks)
        if (inBands(peak)) ++noise[bandOf(peak)];
    std::vector<float> lasting;
    const MaximaBands maxima = countMaxima(extrema, sigma, picture, bands, inBands, bandOf,
                                           [&](const Spot& m) { lasting.push_back(m.peak); });
    if (lasting.empty()) return usual;
    // The particles' low peaks: the threshold rises to half of them at
    // most, where even a frame's noise leaves them well above it.
    const auto low = lasting.begin() + std::ptrdiff_t(kLowPeakShare * double(lasting.size() - 1));
    std::nth_element(lasting.begin(), low, lasting.end());
    const double highest = std::min(kHighestFactorShare * usual, kLowPeakMargin * double(*low));

    double factor = usual;
    for (size_t b = 0; b < size_t(bands) && factor + kNoiseFactorStep <= highest; ++b) {
        const int m = maxima.count[b], n = noise[b];
        if (n < kLeastBandNoise || m > 2 * n || maxima.lastingBeyondChance(b) >= kLeastExcess) break;
        factor += kNoiseFactorStep;
    }
    return factor;
}

double noiseTailFactor(const std::vector<double>& peaks, double usual) {
    auto beyond = [&](double u) {
        return double(peaks.end() - std::lower_bound(peaks.begin(), peaks.end(), u));
    };
    const double u0 = kLowestNoiseFactor;
    const double gaussian = double(peaks.size()) * (usual / u0) * std::exp(-(usual * usual - u0 * u0) / 2);
    const double tail = beyond(usual);
    if (tail < kLeastTail || tail <= kTailExcess * gaussian) return usual;
    double factor = usual;
    while (factor < kHighestFactorShare * usual && beyond(factor) > gaussian) factor += kNoiseFactorStep;
    return factor;
}

}  // namespace halvex
