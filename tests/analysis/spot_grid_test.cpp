#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "analysis/grid_cells.h"

namespace halvex {
namespace {

// The spots around a point come cell by cell (columns, then rows) and in
// the order of their indices within a cell, as a plain scan of every spot
// per cell finds them: about the picture's origin, where cells of
// negative columns and rows meet the first ones, and far inside it.
TEST(SpotGrid, VisitsTheNineCellsInOrderAsAPlainScanDoes) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> near(-9.0, 9.0), far(500.0, 520.0);
    std::vector<Spot> spots;
    for (int i = 0; i < 400; ++i) {
        Spot s;
        const bool origin = i % 2 == 0;
        s.x = origin ? near(random) : far(random);
        s.y = origin ? near(random) : far(random);
        spots.push_back(s);
    }
    const double size = 2.5;
    SpotGrid grid;
    grid.build(spots, size);
    auto cellOf = [&](double v) { return int64_t(std::floor(v / size)); };
    const double points[][2] = {{0.0, 0.0},  {-0.1, -0.1},  {-2.6, 0.3},   {2.4, -2.4},
                                {-7.5, 6.0}, {510.0, 510.}, {500.1, 519.}, {-30.0, -30.0}};
    for (const auto& p : points) {
        std::vector<uint32_t> seen, want;
        grid.forEachNear(p[0], p[1], [&](uint32_t j) { seen.push_back(j); });
        const int64_t cx = cellOf(p[0]), cy = cellOf(p[1]);
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (uint32_t j = 0; j < spots.size(); ++j)
                    if (cellOf(spots[j].x) == cx + dx && cellOf(spots[j].y) == cy + dy) want.push_back(j);
        EXPECT_EQ(seen, want) << "around (" << p[0] << ", " << p[1] << ")";
    }
}

}  // namespace
}  // namespace halvex
