#pragma once
// The spots of one frame on a grid of square cells, for finding the spots
// near a point: with cells as wide as the search distance, every spot within
// it lies in the 3 x 3 cells around the point's own.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "analysis/spot.h"

namespace halvex {

class SpotGrid {
public:
    // Sorts `spots` (by index) into cells `size` wide; keeps its storage.
    void build(const std::vector<Spot>& spots, double size) {
        size_ = size;
        cells_.resize(spots.size());
        for (size_t j = 0; j < spots.size(); ++j)
            cells_[j] = {key(cellOf(spots[j].x), cellOf(spots[j].y)), uint32_t(j)};
        std::sort(cells_.begin(), cells_.end());
    }

    // Calls visit(index) for every spot in the 3 x 3 cells around (x, y),
    // cell by cell (columns, then rows), in the order of the spots' indices.
    template <typename Visit>
    void forEachNear(double x, double y, Visit&& visit) const {
        const int64_t cx = cellOf(x), cy = cellOf(y);
        for (int64_t dx = -1; dx <= 1; ++dx) {
            // A column's three cells have consecutive keys: one search
            // finds the first, and the rest follow in the sorted order.
            // (Far out of any picture's reach the rows wrap round; there
            // each cell is searched on its own.)
            const uint64_t first = key(cx + dx, cy - 1), last = key(cx + dx, cy + 1);
            if (last - first == 2) {
                visitKeys(first, last, visit);
            } else {
                for (int64_t dy = -1; dy <= 1; ++dy)
                    visitKeys(key(cx + dx, cy + dy), key(cx + dx, cy + dy), visit);
            }
        }
    }

    // Whether a spot of `spots` (those the grid was built from) other than
    // spot `except` lies closer to (x, y) than `within`, which is at most the
    // cells' width.
    bool anyWithin(const std::vector<Spot>& spots, double x, double y, double within, size_t except) const {
        bool near = false;
        forEachNear(x, y, [&](uint32_t k) {
            near = near || (k != except && std::hypot(spots[k].x - x, spots[k].y - y) < within);
        });
        return near;
    }

    // How many spots of `spots` (those the grid was built from) lie closer
    // to (x, y) than `within`, which is at most the cells' width.
    size_t countWithin(const std::vector<Spot>& spots, double x, double y, double within) const {
        size_t count = 0;
        forEachNear(x, y, [&](uint32_t k) { count += std::hypot(spots[k].x - x, spots[k].y - y) < within; });
        return count;
    }

    // Appends to `out` the indices, in increasing order, of the spots of
    // `spots` (those the grid was built from) other than spot `j` that lie
    // closer to it than `within`, which is at most the cells' width.
    void appendWithin(const std::vector<Spot>& spots, size_t j, double within,
                      std::vector<uint32_t>& out) const {
        const size_t start = out.size();
        forEachNear(spots[j].x, spots[j].y, [&](uint32_t k) {
            if (k != j && std::hypot(spots[k].x - spots[j].x, spots[k].y - spots[j].y) < within)
                out.push_back(k);
        });
        // forEachNear goes cell by cell: sorted, the order is the same
        // wherever the cells fall.
        std::sort(out.begin() + std::ptrdiff_t(start), out.end());
    }

private:
    // Visits the spots of the cells with keys first .. last.
    template <typename Visit>
    void visitKeys(uint64_t first, uint64_t last, Visit& visit) const {
        auto it = std::lower_bound(cells_.begin(), cells_.end(), std::make_pair(first, uint32_t(0)));
        for (; it != cells_.end() && it->first <= last; ++it) visit(it->second);
    }
    int64_t cellOf(double v) const { return int64_t(std::floor(v / size_)); }
    // Ordered by column, then by row: the rows are offset to run upwards
    // from 0 in the key's lower half.
    static uint64_t key(int64_t cx, int64_t cy) {
        return (uint64_t(cx) << 32) | ((uint64_t(cy) + (uint64_t(1) << 31)) & 0xFFFFFFFF);
    }

    double size_ = 1;
    std::vector<std::pair<uint64_t, uint32_t>> cells_;  // (cell key, spot) sorted
};

}  // namespace halvex
