#pragma once
// The ensemble MSD computed the plain way, for comparison: the drift by
// walking every frame from the first to the last, the pairs by trying every
// pair of points of a track.
#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

namespace halvex::test {

struct RefPoint {
    uint64_t track;
    uint32_t frame;
    double x, y;
};

struct RefLag {
    double msd = 0;
    uint64_t pairs = 0;
};

// Lags 0..maxLag (0 unused). Tracks with fewer than minLength points are left out.
inline std::vector<RefLag> referenceMsd(const std::vector<RefPoint>& rows, size_t minLength,
                                        uint32_t maxLag) {
    std::map<uint64_t, std::map<uint32_t, std::pair<double, double>>> tracks;
    for (const RefPoint& p : rows) tracks[p.track][p.frame] = {p.x, p.y};
    for (auto it = tracks.begin(); it != tracks.end();)
        it = it->second.size() < minLength ? tracks.erase(it) : std::next(it);

    uint32_t first = UINT32_MAX, last = 0;
    for (const auto& [id, points] : tracks) {
        first = std::min(first, points.begin()->first);
        last = std::max(last, points.rbegin()->first);
    }
    std::map<uint32_t, std::pair<double, double>> drift;
    double dx = 0, dy = 0;
    for (uint32_t f = first; tracks.size() > 0 && f <= last; ++f) {
        drift[f] = {dx, dy};
        double sx = 0, sy = 0;
        int n = 0;
        for (const auto& [id, points] : tracks) {
            const auto a = points.find(f), b = points.find(f + 1);
            if (a == points.end() || b == points.end()) continue;
            sx += b->second.first - a->second.first;
            sy += b->second.second - a->second.second;
            ++n;
        }
        if (n > 0) {
            dx += sx / n;
            dy += sy / n;
        }
    }

    std::vector<RefLag> lags(maxLag + 1);
    std::vector<double> sums(maxLag + 1, 0.0);
    for (const auto& [id, points] : tracks)
        for (const auto& [fa, a] : points)
            for (const auto& [fb, b] : points) {
                if (fb <= fa || fb - fa > maxLag) continue;
                const double x = (b.first - drift[fb].first) - (a.first - drift[fa].first);
                const double y = (b.second - drift[fb].second) - (a.second - drift[fa].second);
                sums[fb - fa] += x * x + y * y;
                ++lags[fb - fa].pairs;
            }
    for (uint32_t l = 1; l <= maxLag; ++l)
        if (lags[l].pairs > 0) lags[l].msd = sums[l] / double(lags[l].pairs);
    return lags;
}

}  // namespace halvex::test
