// Every input that once crashed a fuzz target, and the seeds the fuzzers
// start from, replayed through the fuzzers' own entry functions (which abort
// when a result breaks the contract) in every normal test run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/fuzz_entries.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> regressionInputs(const char* target) {
    std::vector<fs::path> files;
    const fs::path dir = fs::path(HALVEX_SOURCE_DIR) / "fuzz" / "regressions" / target;
    if (!fs::is_directory(dir)) return files;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<uint8_t> readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The seeds must be what they claim (files that open and play, tables usable
// or not as they were made); the inputs that once crashed must now keep the
// contract the entry functions check.
TEST(FuzzRegressions, AviSource) {
    const auto seeds = fuzz::aviSeeds();
    ASSERT_GE(seeds.size(), 6u);
    for (size_t i = 0; i < seeds.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fuzz::runAviInput(seeds[i].data(), seeds[i].size()), 0);
    }
    for (const fs::path& file : regressionInputs("avi_source")) {
        SCOPED_TRACE(file.string());
        const std::vector<uint8_t> bytes = readAll(file);
        EXPECT_NE(fuzz::runAviInput(bytes.data(), bytes.size()), -1);
    }
}

TEST(FuzzRegressions, TiffSource) {
    const auto seeds = fuzz::tiffSeeds();
    ASSERT_GE(seeds.size(), 7u);
    for (size_t i = 0; i < seeds.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fuzz::runTiffInput(seeds[i].data(), seeds[i].size()), 1);
    }
    for (const fs::path& file : regressionInputs("tiff_source")) {
        SCOPED_TRACE(file.string());
        const std::vector<uint8_t> bytes = readAll(file);
        EXPECT_NE(fuzz::runTiffInput(bytes.data(), bytes.size()), -1);
    }
}

TEST(FuzzRegressions, Combos) {
    const auto seeds = fuzz::combosSeeds();
    const std::vector<bool> usable = {true, true, false, false, false, false};
    ASSERT_EQ(seeds.size(), usable.size());
    for (size_t i = 0; i < seeds.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fuzz::runCombosInput(seeds[i].data(), seeds[i].size()), usable[i]);
    }
    for (const fs::path& file : regressionInputs("combos")) {
        SCOPED_TRACE(file.string());
        const std::vector<uint8_t> bytes = readAll(file);
        fuzz::runCombosInput(bytes.data(), bytes.size());
    }
}

}  // namespace
}  // namespace halvex
