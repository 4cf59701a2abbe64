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
    // Each middle spot's track, where it is seen in the frames around.
    auto index = [](const Frame& f, std::vector<std::pair<uint32_t, uint32_t>>& out) {
        out.clear();
        for (size_t j = 0; j < f.ids.size(); ++j) out.emplace_back(f.ids[j], uint32_t(j));
        std::sort(out.begin(), out.end());
    };
    index(before, beforeIds_);
    index(after, afterIds_);
    const std::vector<Spot>& spots = middle.spots;
    const size_t n = spots.size();
    beforeOf_.resize(n);
    afterOf_.resize(n);
    for (size_t j = 0; j < n; ++j) {
        beforeOf_[j] = spotOf(beforeIds_, middle.ids[j]);
        afterOf_[j] = spotOf(afterIds_, middle.ids[j]);
    }
    auto seenAround = [&](size_t j) { return beforeOf_[j] >= 0 && afterOf_[j] >= 0; };

    // Cost of spot m as the middle place of the track seen at spots p and
    // q of the frames around: twice its squared distance from their
    // midpoint (the part of the two steps' squares that depends on it) and
    // the contrast term against their mean peak.
    auto cost = [&](const Spot& p, const Spot& m, const Spot& q) {
        const double d2 = 2.0 * (sq(m.x - 0.5 * (p.x + q.x)) + sq(m.y - 0.5 * (p.y + q.y)));
        const double rel = peakChange(double(m.peak), 0.5 * (double(p.peak) + double(q.peak)));
        return d2 + double(m.peakTrust) * kPeakCost * rel * rel * range_ * range_;
    };

    grid_.build(spots, range_);
    candidates_.clear();
    for (size_t a = 0; a < n; ++a) {
        if (!seenAround(a)) continue;
        near_.clear();
        grid_.appendWithin(spots, a, range_, near_);
        for (const uint32_t b : near_) {
            if (b < a || !seenAround(b)) continue;
            const Spot &Pa = before.spots[size_t(beforeOf_[a])], &Qa = after.spots[size_t(afterOf_[a])];
            const Spot &Pb = before.spots[size_t(beforeOf_[b])], &Qb = after.spots[size_t(afterOf_[b])];
            const double now = cost(Pa, spots[a], Qa) + cost(Pb, spots[b], Qb);
            const double exchanged = cost(Pa, spots[b], Qa) + cost(Pb, spots[a], Qb);
            if (exchanged < now) candidates_.push_back({now - exchanged, uint32_t(a), b});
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
