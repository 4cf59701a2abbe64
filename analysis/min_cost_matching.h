#pragma once
// The cheapest one-to-one assignment of a small dense square cost matrix,
// by shortest augmenting paths with row and column potentials (O(n^3)).
// The linker solves one such problem per group of competing tracks and
// spots; the workspace is kept between calls.
#include <cstddef>
#include <vector>

namespace halvex {

class MinCostMatching {
public:
    // cost: n x n finite values, row-major. Fills columnOfRow[i] with the
    // column of row i so that the sum of the chosen costs is the smallest.
    void solve(const std::vector<double>& cost, size_t n, std::vector<size_t>& columnOfRow);

private:
    std::vector<double> rowPotential_, columnPotential_, slack_;
    std::vector<size_t> rowOfColumn_, previous_;
    std::vector<char> done_;
};

}  // namespace halvex
