/*
 * Adds the rows one at a time, each by a cheapest path that may move earlier rows to other
 * columns. The potentials persist from row to row, while slack, done marks and path links serve a
 * single search.
 */
#include "base/min_cost_matching.h"

#include <algorithm>
#include <limits>

namespace halvex {

void MinCostMatching::solve(const std::vector<double>& cost, size_t rows, size_t columns,
                            std::vector<size_t>& columnOfRow) {
    columnOfRow.assign(rows, 0);
    // Returns with the zeros just assigned, which are then no valid matching.
    if (rows == 0 || rows > columns || cost.size() < rows * columns) return;
    const double infinity = std::numeric_limits<double>::infinity();
    // Index 0 is a virtual column that roots each search; rows and columns
    // are counted from 1. rowOfColumn_[j] == 0: column j is free.
    rowPotential_.assign(rows + 1, 0.0);
    columnPotential_.assign(columns + 1, 0.0);
    rowOfColumn_.assign(columns + 1, 0);
    previous_.assign(columns + 1, 0);
    slack_.resize(columns + 1);
    done_.resize(columns + 1);

    for (size_t row = 1; row <= rows; ++row) {
        rowOfColumn_[0] = row;
        size_t column = 0;
        std::fill(slack_.begin(), slack_.end(), infinity);
        std::fill(done_.begin(), done_.end(), 0);
        // Dijkstra over reduced costs until a free column is reached.
        do {
            done_[column] = 1;
            const size_t i = rowOfColumn_[column];
            const double* costs = cost.data() + (i - 1) * columns;
            double delta = infinity;
            // Finite costs and rows <= columns leave an open column to pick, so next moves off 0
            // and the search ends.
            size_t next = 0;
            for (size_t j = 1; j <= columns; ++j) {
                if (done_[j]) continue;
                const double reduced = costs[j - 1] - rowPotential_[i] - columnPotential_[j];
                if (reduced < slack_[j]) {
                    slack_[j] = reduced;
                    previous_[j] = column;
                }
                if (slack_[j] < delta) {
                    delta = slack_[j];
                    next = j;
                }
            }
            // Shifting both potentials by delta keeps matched pairs at reduced cost 0 and open
            // columns at 0 or more, which Dijkstra's choice relies on.
            for (size_t j = 0; j <= columns; ++j) {
                if (done_[j]) {
                    rowPotential_[rowOfColumn_[j]] += delta;
                    columnPotential_[j] -= delta;
                } else {
                    slack_[j] -= delta;
                }
            }
            column = next;
        } while (rowOfColumn_[column] != 0);
        // Flip the path back to the root.
        do {
            // Each column takes over the row of the column before it, and the last takes the new
            // row from column 0. With costs {1,2; 1,3}, row 1 first holds column 1; row 2 then
            // pushes it to column 2, for a total of 3 instead of 4.
            const size_t before = previous_[column];
            rowOfColumn_[column] = rowOfColumn_[before];
            column = before;
        } while (column != 0);
    }
    // Columns left at 0 stay unused; the rest go back to counting from 0.
    for (size_t j = 1; j <= columns; ++j)
        if (rowOfColumn_[j] != 0) columnOfRow[rowOfColumn_[j] - 1] = j - 1;
}

std::vector<size_t> minCostAssignment(const std::vector<double>& cost, size_t rows, size_t columns) {
    std::vector<size_t> columnOfRow;
    MinCostMatching().solve(cost, rows, columns, columnOfRow);
    return columnOfRow;
}

}  // namespace halvex
