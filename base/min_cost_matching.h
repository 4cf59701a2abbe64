#pragma once
// The cheapest one-to-one assignment of rows to columns of a small dense cost
// matrix (rows <= columns), by shortest augmenting paths with row and column
// potentials (Hungarian method, O(rows^2 x columns)). The analysis linker
// solves one such problem per group of competing tracks and spots and keeps
// the workspace between calls; the tracking scores pair tracks with it.
#include <cstddef>
#include <vector>

namespace halvex {

class MinCostMatching {
public:
    // cost: rows x columns finite values, row-major, rows <= columns. Fills
    // columnOfRow[i] with the column of row i, no column used twice, so that
    // the sum of the chosen costs is the smallest. All zeros when the sizes
    // do not fit.
    void solve(const std::vector<double>& cost, size_t rows, size_t columns, std::vector<size_t>& columnOfRow);
    // A square n x n matrix.
    void solve(const std::vector<double>& cost, size_t n, std::vector<size_t>& columnOfRow) {
        solve(cost, n, n, columnOfRow);
    }

private:
    std::vector<double> rowPotential_, columnPotential_, slack_;
    std::vector<size_t> rowOfColumn_, previous_;
    std::vector<char> done_;
};

// One solve with a workspace of its own.
std::vector<size_t> minCostAssignment(const std::vector<double>& cost, size_t rows, size_t columns);

}  // namespace halvex
