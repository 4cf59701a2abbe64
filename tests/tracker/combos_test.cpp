/*
 * Tests the table of orderings of 1 to 8: how it is built, checked, filled from text and loaded
 * from a file. The layout rule behind it all is that the first n! rows permute only the first n
 * columns, so one table serves each smaller size as a prefix. loadCombos keeps a usable file as it
 * stands and otherwise leaves the built table in place with a non-fatal status, which is why the
 * tests compare against buildCombos.
 */
#include "tracker/combos.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

namespace halvex {
namespace {

// Wraps the array type so that make_unique can put the large table on the heap and hand it around;
// make_unique also zeroes the cells.
struct Table {
    ComboTable cells;
};

std::unique_ptr<Table> builtTable() {
    auto t = std::make_unique<Table>();
    buildCombos(t->cells);
    return t;
}

// Cells are single bytes without padding, so comparing memory compares the values.
bool sameTable(const ComboTable& a, const ComboTable& b) {
    return std::memcmp(a, b, sizeof(ComboTable)) == 0;
}

// A file in a fresh folder of the test's own.
class CombosFile : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests running in parallel out of each other's
        // folder.
        folder = std::filesystem::temp_directory_path() /
                 ("halvex-combos-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    // The temporary stream closes at the end of its statement, so the content is on file before
    // the path is returned. Each call overwrites the same combos.dat.
    std::string write(const std::string& content) {
        const std::string path = (folder / "combos.dat").string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::filesystem::path folder;
    std::unique_ptr<Table> table = std::make_unique<Table>();
};

TEST(BuildCombos, EveryPrefixIsThePermutationsOfItsSize) {
    auto t = builtTable();
    const ComboTable& c = t->cells;
    EXPECT_TRUE(combosUsable(c));
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(c[0][i], i + 1);  // identity first
    uint32_t rows = 1;
    for (uint32_t n = 1; n <= 8; ++n) {
        // Running factorial: 1, 2, 6, 24 and so on up to 40320. For n = 3 the loop below checks
        // rows 0 to 5, whose columns 3 to 7 must still hold 4 to 8.
        rows *= n;
        SCOPED_TRACE(n);
        std::set<std::string> distinct;
        for (uint32_t k = 0; k < rows; ++k) {
            std::string prefix(reinterpret_cast<const char*>(c[k]), n);
            std::string sorted = prefix;
            std::sort(sorted.begin(), sorted.end());
            for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(sorted[i], static_cast<char>(i + 1));
            for (uint32_t i = n; i < 8; ++i) ASSERT_EQ(c[k][i], i + 1) << "row " << k;
            distinct.insert(prefix);
        }
        // n! distinct rows that are each a permutation of 1..n must be all of them, so none is
        // missing.
        EXPECT_EQ(distinct.size(), rows);
    }
}

TEST(CombosUsable, RejectsBrokenPrefixes) {
    struct Case {
        const char* what;
        uint32_t row, column;
        uint8_t value;
    };
    // Rows count from 0: row 5 is the last of the first 3! = 6, and row 5039 the last of the first
    // 7! = 5040.
    const Case cases[] = {
        {"duplicate row among the first 6", 5, 0, 0},  // made a copy of row 4 below
        {"entry outside 1..n", 100, 2, 9},
        {"zero entry", 3, 1, 0},
        {"repeated value in a 7! row", 5039, 6, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto t = builtTable();
        if (c.row == 5 && c.value == 0)
            std::memcpy(t->cells[5], t->cells[4], 8);
        else
            t->cells[c.row][c.column] = c.value;
        EXPECT_FALSE(combosUsable(t->cells));
    }
    auto t = builtTable();
    t->cells[5040][0] = 0;  // beyond 7!: not looked at
    EXPECT_TRUE(combosUsable(t->cells));
}

// Every character fills a cell, so a line break after each row shifts the
// following rows by one cell per line.
TEST(FillCombos, SeparatorsShiftTheCells) {
    auto t = std::make_unique<Table>();
    // Filling with 7 first shows which cells the text reached. Its 20 characters cover two rows
    // and four cells of the third; line breaks and the x become 0, while 9 is stored although no
    // valid row has it.
    std::memset(t->cells, 7, sizeof(ComboTable));
    const std::string text = "12345678\n87654321\nx9";
    EXPECT_EQ(fillCombosFromText(text.data(), text.size(), t->cells), text.size());
    const uint8_t row0[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t row1[8] = {0, 8, 7, 6, 5, 4, 3, 2};
    const uint8_t row2[8] = {1, 0, 0, 9, 7, 7, 7, 7};  // cells not reached keep their value
    EXPECT_EQ(std::memcmp(t->cells[0], row0, 8), 0);
    EXPECT_EQ(std::memcmp(t->cells[1], row1, 8), 0);
    EXPECT_EQ(std::memcmp(t->cells[2], row2, 8), 0);

    // Text beyond the table's size is ignored, and the return value counts only the characters
    // used.
    const std::string longer(sizeof(ComboTable) + 100, '3');
    EXPECT_EQ(fillCombosFromText(longer.data(), longer.size(), t->cells), sizeof(ComboTable));
    EXPECT_EQ(t->cells[kComboRows - 1][7], 3);
}

// The file the tool writes is read back as written.
TEST_F(CombosFile, ToolOutputLoadsAsIs) {
    const std::string path = (folder / "combos.dat").string();
    // The single quotes keep a path with spaces in one piece when the shell runs the tool.
    ASSERT_EQ(std::system((std::string(HALVEX_MAKE_COMBOS) + " '" + path + "'").c_str()), 0);
    EXPECT_EQ(std::filesystem::file_size(path), sizeof(ComboTable));
    const Status loaded = loadCombos(path, table->cells);
    EXPECT_TRUE(loaded.ok()) << loaded.message();
    EXPECT_TRUE(sameTable(table->cells, builtTable()->cells));
}

// A different valid order is kept: the file, not the built table, decides ties.
TEST_F(CombosFile, AnyUsableFileIsKept) {
    auto t = builtTable();
    // Swapping the first two rows leaves the set of rows in each prefix of two or more entries
    // unchanged, so the table remains usable.
    std::swap_ranges(t->cells[0], t->cells[0] + 8, t->cells[1]);  // 2 1 3.. first
    std::string text;
    for (const auto& row : t->cells)
        for (const uint8_t v : row) text.push_back(static_cast<char>('0' + v));
    const Status loaded = loadCombos(write(text), table->cells);
    EXPECT_TRUE(loaded.ok()) << loaded.message();
    EXPECT_EQ(table->cells[0][0], 2);
}

TEST_F(CombosFile, UnusableFilesAreReplacedByTheBuiltTable) {
    std::string lineBroken;
    auto built = builtTable();
    for (const auto& row : built->cells) {
        for (const uint8_t v : row) lineBroken.push_back(static_cast<char>('0' + v));
        lineBroken += "\n";
    }
    struct Case {
        const char* what;
        std::string path;
    };
    const Case cases[] = {
        {"line breaks", write(lineBroken)},
        {"missing", (folder / "none" / "combos.dat").string()},
        {"a folder", folder.string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, or a table left by the previous one could pass for a fresh
        // fallback.
        std::memset(table->cells, 0, sizeof(ComboTable));
        const Status loaded = loadCombos(c.path, table->cells);
        EXPECT_TRUE(sameTable(table->cells, built->cells));
        EXPECT_FALSE(loaded.ok());
        // The caller can go on with the built table, so the status is a warning: not ok, not
        // fatal, with a one-line message naming the file.
        EXPECT_FALSE(loaded.fatal());
        EXPECT_NE(loaded.message().find(c.path), std::string::npos) << loaded.message();
        EXPECT_EQ(loaded.message().find('\n'), std::string::npos);
    }
    // A table of only 6! rows does not serve seven particles.
    std::string shortTable;
    // 720 rows are complete for up to six entries, but seven need 5040.
    for (uint32_t k = 0; k < 720; ++k)
        for (const uint8_t v : built->cells[k]) shortTable.push_back(static_cast<char>('0' + v));
    const Status loaded = loadCombos(write(shortTable), table->cells);
    EXPECT_FALSE(loaded.ok());
    EXPECT_FALSE(loaded.message().empty());
    EXPECT_TRUE(sameTable(table->cells, built->cells));
}

}  // namespace
}  // namespace halvex
