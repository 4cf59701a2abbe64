#include "score/min_cost_assignment.h"

#include <algorithm>
#include <limits>

namespace halvex {

std::vector<size_t> minCostAssignment(const std::vector<double>& cost, size_t rows, size_t columns) {
    if (rows == 0 || rows > columns || cost.size() < rows * columns) return std::vector<size_t>(rows, 0);
    const double kInf = std::numeric_limits<double>::infinity();
    // 1-based with column 0 as the virtual start: rowOf[j] is the row that
    // column j holds (0 = none), u and v the row and column potentials.
    std::vector<double> u(rows + 1, 0.0), v(columns + 1, 0.0), minSlack(columns + 1);
    std::vector<size_t> rowOf(columns + 1, 0), cameFrom(columns + 1, 0);
    std::vector<char> visited(columns + 1);

    for (size_t i = 1; i <= rows; ++i) {
        // Grow an alternating tree from row i along zero-slack edges until a
        // free column is reached, then flip the path.
        rowOf[0] = i;
        size_t j0 = 0;
        std::fill(minSlack.begin(), minSlack.end(), kInf);
        std::fill(visited.begin(), visited.end(), 0);
        do {
            visited[j0] = 1;
            const size_t i0 = rowOf[j0];
            double delta = kInf;
            size_t j1 = 0;
            const double* row = cost.data() + (i0 - 1) * columns;
            for (size_t j = 1; j <= columns; ++j) {
                if (visited[j]) continue;
                const double slack = row[j - 1] - u[i0] - v[j];
                if (slack < minSlack[j]) {
                    minSlack[j] = slack;
                    cameFrom[j] = j0;
                }
                if (minSlack[j] < delta) {
                    delta = minSlack[j];
                    j1 = j;
                }
            }
            for (size_t j = 0; j <= columns; ++j) {
                if (visited[j]) {
                    u[rowOf[j]] += delta;
                    v[j] -= delta;
                } else {
                    minSlack[j] -= delta;
                }
            }
            j0 = j1;
        } while (rowOf[j0] != 0);
        do {
            const size_t j1 = cameFrom[j0];
            rowOf[j0] = rowOf[j1];
            j0 = j1;
        } while (j0 != 0);
    }

    std::vector<size_t> columnOf(rows, 0);
    for (size_t j = 1; j <= columns; ++j)
        if (rowOf[j] != 0) columnOf[rowOf[j] - 1] = j - 1;
    return columnOf;
}

}  // namespace halvex
