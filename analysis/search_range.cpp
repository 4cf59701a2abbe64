#include "analysis/search_range.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "analysis/grid_cells.h"

namespace halvex {

namespace {

// Steps are looked for this far; a recording whose particles move farther
// than this between frames needs its range given.
constexpr double kFarthestStep = 25.0;
// The nearest spot in the next frame is a clear partner when the second
// nearest is at least this many times as far.
constexpr double kClearRatio = 2.0;
constexpr size_t kLeastChains = 30;
// The range in units of the 95th percentile of the steps (of the deviations
// from a straight course, with prediction), and of the 75th percentile of
// the plain steps, with prediction.
constexpr double kRangePerHighStep = 1.75;
constexpr double kRangePerTypicalStep = 1.2;

struct Nearest {
    long index = -1;
    double first = kFarthestStep, second = kFarthestStep;
};

// The nearest spot of `grid`'s frame to (x, y) within kFarthestStep, and
// the distances to it and to the second nearest.
Nearest nearestTo(const SpotGrid& grid, const std::vector<Spot>& spots, double x, double y) {
    Nearest n;
    grid.forEachNear(x, y, [&](uint32_t j) {
        const double d = std::hypot(spots[j].x - x, spots[j].y - y);
        if (d < n.first) {
            n.second = n.first;
            n.first = d;
            n.index = long(j);
        } else if (d < n.second) {
            n.second = d;
        }
    });
    return n;
}

double quantile(std::vector<double>& values, double q) {
    const size_t k = std::min(values.size() - 1, size_t(q * double(values.size())));
    std::nth_element(values.begin(), values.begin() + long(k), values.end());
    return values[k];
}

}  // namespace

double suggestSearchRange(const std::vector<std::vector<Spot>>& frames, bool predict, double least) {
    // partners[f][i]: the clear partner in frame f + 1 of spot i of frame f, or -1.
    std::vector<std::vector<long>> partners(frames.size());
    SpotGrid here, ahead;
    for (size_t f = 0; f + 1 < frames.size(); ++f) {
        const std::vector<Spot>& a = frames[f];
        const std::vector<Spot>& b = frames[f + 1];
        here.build(a, kFarthestStep);
        ahead.build(b, kFarthestStep);
        partners[f].assign(a.size(), -1);
        for (size_t i = 0; i < a.size(); ++i) {
            const Nearest forth = nearestTo(ahead, b, a[i].x, a[i].y);
            if (forth.index < 0 || forth.second < kClearRatio * forth.first) continue;
            const Spot& p = b[size_t(forth.index)];
            const Nearest back = nearestTo(here, a, p.x, p.y);
            if (back.index == long(i) && back.second >= kClearRatio * back.first)
                partners[f][i] = forth.index;
        }
    }

    std::vector<double> steps, deviations;
    for (size_t f = 0; f + 1 < frames.size(); ++f)
        for (size_t i = 0; i < frames[f].size(); ++i) {
            const long j = partners[f][i];
            if (j < 0) continue;
            const Spot& a = frames[f][i];
            const Spot& b = frames[f + 1][size_t(j)];
            steps.push_back(std::hypot(b.x - a.x, b.y - a.y));
            if (f + 2 >= frames.size()) continue;
            const long k = partners[f + 1][size_t(j)];
            if (k < 0) continue;
            const Spot& c = frames[f + 2][size_t(k)];
            deviations.push_back(std::hypot(c.x - 2 * b.x + a.x, c.y - 2 * b.y + a.y) / std::sqrt(2.0));
        }
    if (!predict)
        return steps.size() < kLeastChains ? least
                                           : std::max(least, kRangePerHighStep * quantile(steps, 0.95));
    if (deviations.size() < kLeastChains) return least;
    return std::max({least, kRangePerHighStep * quantile(deviations, 0.95),
                     kRangePerTypicalStep * quantile(steps, 0.75)});
}

}  // namespace halvex
