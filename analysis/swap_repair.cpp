#include "analysis/swap_repair.h"

#include <algorithm>
#include <cmath>

namespace halvex {

namespace {

// A relative change r of the middle spot's peak contrast from the mean of
// the two around it costs kPeakCost r^2 range^2: the same form as the
// linker's contrast term, weaker, because that mean is taken from two
// single spots.
constexpr double kPeakCost = 3.0;

double sq(double v) { return v * v; }

// Index of `track`'s spot in a sorted (track, spot) list, or -1.
int64_t spotOf(const std::vector<std::pair<uint32_t, uint32_t>>& list, uint32_t track) {
    auto it = std::lower_bound(list.begin(), list.end(), std::make_pair(track, uint32_t(0)));
    return it != list.end() && it->first == track ? int64_t(it->second) : -1;
}

}  // namespace

SwapRepair::SwapRepair(double range) : range_(range) {}

void SwapRepair::repair(const Frame& before, Frame& middle, const Frame& after) {
    auto index = [](const Frame& f, std::vector<std::pair<uint32_t, uint32_t>>& out) {
        out.clear();
        for (size_t j = 0; j < f.ids.size(); ++j) out.emplace_back(f.ids[j], uint32_t(j));
        std::sort(out.begin(), out.end());
    };
    index(before, beforeIds_);
    index(after, afterIds_);

    const std::vector<Spot>& spots = middle.spots;
    const size_t n = spots.size();
    // Cost of spot m as the middle place of the track seen at spots p and
    // q of the frames around: twice its squared distance from their
    // midpoint (the part of the two steps' squares that depends on it) and
    // the contrast term against their mean peak.
    auto cost = [&](const Spot& p, const Spot& m, const Spot& q) {
        const double d2 = 2.0 * (sq(m.x - 0.5 * (p.x + q.x)) + sq(m.y - 0.5 * (p.y + q.y)));
        const double peak = 0.5 * (double(p.peak) + double(q.peak));
        const double scale = std::max(std::fabs(double(m.peak)), std::fabs(peak));
        const double rel = scale > 0 ? (double(m.peak) - peak) / scale : 0.0;
        return d2 + double(m.peakTrust) * kPeakCost * rel * rel * range_ * range_;
    };

    // Middle spots by x, so that near pairs are found in one sweep.
    order_.resize(n);
    for (size_t j = 0; j < n; ++j) order_[j] = uint32_t(j);
    std::sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) {
        return spots[a].x < spots[b].x || (spots[a].x == spots[b].x && a < b);
    });
    candidates_.clear();
    for (size_t u = 0; u < n; ++u) {
        const uint32_t a = order_[u];
        const int64_t pa = spotOf(beforeIds_, middle.ids[a]), qa = spotOf(afterIds_, middle.ids[a]);
        if (pa < 0 || qa < 0) continue;
        for (size_t v = u + 1; v < n && spots[order_[v]].x - spots[a].x <= range_; ++v) {
            const uint32_t b = order_[v];
            if (std::hypot(spots[b].x - spots[a].x, spots[b].y - spots[a].y) > range_) continue;
            const int64_t pb = spotOf(beforeIds_, middle.ids[b]), qb = spotOf(afterIds_, middle.ids[b]);
            if (pb < 0 || qb < 0) continue;
            const Spot &Pa = before.spots[size_t(pa)], &Qa = after.spots[size_t(qa)];
            const Spot &Pb = before.spots[size_t(pb)], &Qb = after.spots[size_t(qb)];
            const double now = cost(Pa, spots[a], Qa) + cost(Pb, spots[b], Qb);
            const double exchanged = cost(Pa, spots[b], Qa) + cost(Pb, spots[a], Qb);
            if (exchanged < now) candidates_.push_back({now - exchanged, a, b});
        }
    }
    // The clearest exchanges first; a spot takes part in one at most.
    std::sort(candidates_.begin(), candidates_.end(), [](const Candidate& l, const Candidate& r) {
        return l.gain > r.gain || (l.gain == r.gain && (l.a < r.a || (l.a == r.a && l.b < r.b)));
    });
    used_.assign(n, 0);
    for (const Candidate& c : candidates_) {
        if (used_[c.a] || used_[c.b]) continue;
        used_[c.a] = used_[c.b] = 1;
        std::swap(middle.ids[c.a], middle.ids[c.b]);
    }
}

}  // namespace halvex
