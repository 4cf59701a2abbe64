#pragma once
// The optimal one-to-one assignment (Hungarian method with potentials).
#include <cstddef>
#include <vector>

namespace halvex {

// cost: rows x columns values, row-major, all finite, rows <= columns.
// Returns for each row the column it is assigned to, such that no column is
// used twice and the sum of the chosen costs is the smallest possible.
// O(rows^2 x columns).
std::vector<size_t> minCostAssignment(const std::vector<double>& cost, size_t rows, size_t columns);

}  // namespace halvex
