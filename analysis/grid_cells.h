#pragma once
// Square cells of a grid over the picture, for finding the points near a
// point: with cells as wide as the search distance, every point within it
// lies in the 3 x 3 cells around the point's own.
#include <cmath>
#include <cstdint>

namespace halvex {

// The cell column (or row) of coordinate v on a grid of `size`-wide cells.
inline int64_t cellOf(double v, double size) { return int64_t(std::floor(v / size)); }
// One key for a cell's column and row, for sorting and searching.
inline int64_t cellKey(int64_t cx, int64_t cy) { return (cx << 32) ^ (cy & 0xFFFFFFFF); }

}  // namespace halvex
