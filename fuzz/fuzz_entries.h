#pragma once
// What the fuzzers do with one input, shared by the libFuzzer targets and by
// the regression test that replays the inputs they once crashed on.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace halvex::fuzz {

// Writes the bytes to a file of this process, opens it as an AVI and, when it
// opens, fetches and converts its frames. Aborts when a result breaks the
// source's contract; memory faults are the sanitizers' to report. Returns
// the open result (-1 when the file could not be written).
int runAviInput(const uint8_t* data, size_t size);

// Reads the bytes as the permutation table, both straight from memory and
// through a file as at start-up, and aborts when the two disagree or the
// table left in use is not the one it should be. Returns whether the bytes
// themselves made a usable table.
bool runCombosInput(const uint8_t* data, size_t size);

// Writes the bytes to a file of this process, opens it as a TIFF stack and,
// when it opens, reads its pages in order and back again. Aborts when a
// picture is not the stack's size or a page past the end is handed out.
// Returns whether the stack opened (-1 when the file could not be written).
int runTiffInput(const uint8_t* data, size_t size);

// Well-formed starting points for each target: small AVIs of every depth and
// layout, and permutation tables whole, cut and spoilt.
std::vector<std::vector<uint8_t>> aviSeeds();
std::vector<std::vector<uint8_t>> combosSeeds();
// Small stacks of every layout the TIFF source reads, and some it refuses.
std::vector<std::vector<uint8_t>> tiffSeeds();

// A path in memory-backed storage where possible, unique to this process.
std::string scratchPath(const char* tag);

}  // namespace halvex::fuzz
