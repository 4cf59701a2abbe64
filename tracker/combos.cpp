#include "tracker/combos.h"

#include "base/c_file.h"

#include <bitset>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace halvex {

namespace {

constexpr size_t kCells = size_t{kComboRows} * kComboColumns;
constexpr uint32_t kSmallestChecked = 3;
constexpr uint32_t kLargestChecked = 7;
constexpr uint32_t kMaxRowsChecked = 5040;  // 7!

// The rank of a permutation of 1..n among all n! (its Lehmer code), or
// kMaxRowsChecked when the entries are not a permutation of 1..n.
uint32_t permutationRank(const uint8_t* row, uint32_t n) {
    uint32_t seen = 0;
    uint32_t rank = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t v = row[i];
        if (v < 1 || v > n || (seen & (1u << v))) return kMaxRowsChecked;
        // Values below v not used yet: v's place among those still free.
        uint32_t smallerFree = 0;
        for (uint32_t u = 1; u < v; ++u)
            if (!(seen & (1u << u))) ++smallerFree;
        seen |= 1u << v;
        rank = rank * (n - i) + smallerFree;
    }
    return rank;
}

}  // namespace

uint32_t factorial(uint32_t n) {
    uint32_t p = 1;
    for (uint32_t k = 2; k <= n; ++k) p *= k;
    return p;
}

bool isPermutationRow(const uint8_t* row, uint32_t n) {
    uint32_t seen = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t v = row[i];
        if (v < 1 || v > n) return false;
        seen |= 1u << v;
    }
    return seen == ((1u << (n + 1)) - 2);
}

size_t fillCombosFromText(const char* data, size_t size, ComboTable& combos) {
    if (data == nullptr) return 0;
    const size_t cells = size < kCells ? size : kCells;
    // Every character takes one cell: a separator stores 0 and so shifts
    // everything after it.
    for (size_t k = 0; k < cells; ++k) {
        const char ch = data[k];
        combos[k / kComboColumns][k % kComboColumns] =
            (ch >= '0' && ch <= '9') ? static_cast<uint8_t>(ch - '0') : 0;
    }
    return cells;
}

bool combosUsable(const ComboTable& combos) {
    for (uint32_t n = kSmallestChecked; n <= kLargestChecked; ++n) {
        std::bitset<kMaxRowsChecked> found;
        const uint32_t rows = factorial(n);
        for (uint32_t k = 0; k < rows; ++k) {
            const uint32_t rank = permutationRank(combos[k], n);
            if (rank >= kMaxRowsChecked || found.test(rank)) return false;
            found.set(rank);
        }
    }
    return true;
}

// Row 0 is 1..8. The first n! rows are built from the first (n-1)! by
// moving the value n, which sits at position n-1 in those rows, to each
// earlier position in turn: every block has n at its own place, so the n!
// rows are distinct, and positions n..7 are never touched. The identity
// stays the first row, so it wins ties between equal sums.
void buildCombos(ComboTable& combos) {
    for (uint32_t i = 0; i < kComboColumns; ++i) combos[0][i] = static_cast<uint8_t>(i + 1);
    uint32_t rows = 1;  // (n-1)!
    for (uint32_t n = 2; n <= kComboColumns; ++n) {
        for (uint32_t t = 1; t < n; ++t) {
            for (uint32_t r = 0; r < rows; ++r) {
                uint8_t* dst = combos[t * rows + r];
                std::memcpy(dst, combos[r], kComboColumns);
                std::swap(dst[n - 1 - t], dst[n - 1]);
            }
        }
        rows *= n;
    }
}

Status loadCombos(const std::string& path, ComboTable& combos) {
    std::memset(combos, 0, sizeof(ComboTable));
    auto builtInstead = [&](const std::string& why) {
        buildCombos(combos);
        return Status::failure("The permutation table " + path + why + "; it was built in memory.");
    };

    CFile file(path, "rb");
    if (!file.isOpen())
        return builtInstead(std::string(" could not be opened (") + std::strerror(file.error()) + ")");
    // One character per cell: more than the table holds is never read.
    std::string text(kCells, '\0');
    const size_t got = std::fread(text.data(), 1, kCells, file.get());
    fillCombosFromText(text.data(), got, combos);
    if (std::ferror(file.get())) return builtInstead(" could not be read");
    if (!combosUsable(combos)) return builtInstead(" does not list the permutations of 1 to 7");
    return Status::success();
}

}  // namespace halvex
