#pragma once
// The permutation table used by the equal-count matcher ("combos.dat").
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/status.h"
#include "tracker/track_table.h"

namespace halvex {

using ComboTable = uint8_t[kComboRows][kComboColumns];

// n! for the small n the tables deal with.
uint32_t factorial(uint32_t n);

// True when the first n entries of the row are 1..n, each once: only such
// rows can be read against an n x n distance matrix.
bool isPermutationRow(const uint8_t* row, uint32_t n);

// Fills the table from the characters of a file's content: a digit stores
// its value, any other character stores 0; stops when the table is full.
// Cells not reached keep their value. Returns the number of cells filled.
size_t fillCombosFromText(const char* data, size_t size, ComboTable& combos);

// True when for every n from 3 to 7 the first n! rows, restricted to their
// first n entries, are the n! different permutations of 1..n.
bool combosUsable(const ComboTable& combos);

// The table that tools/make_combos writes to combos.dat: all permutations of
// 1..8, ordered so that within the first n! rows entries n+1..8 read n+1..8.
void buildCombos(ComboTable& combos);

// Reads `path` into the table. When the file is missing or does not have the
// property above, the table is built in memory instead and the failure says
// why (in one line); the table is usable either way.
Status loadCombos(const std::string& path, ComboTable& combos);

}  // namespace halvex
