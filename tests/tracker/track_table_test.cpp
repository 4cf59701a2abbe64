/*
 * Tests the store that tracking writes into: its colour palette and colour counter, the ring of
 * frame slots, and the map that clicks are looked up in. Old counts or cells are planted first,
 * then the tests check which of them a step clears and which it leaves.
 */
#include "tracker/track_table.h"

#include <gtest/gtest.h>

#include "tests/tracker/tracker_fixtures.h"

namespace halvex {
namespace {

TEST(TrackTable, InitialiseSetsThePalette) {
    // index: red, green, blue
    const Rgb expected[31] = {
        {255, 255, 255}, {0, 255, 0},   {0, 0, 255},    {255, 0, 0},     {51, 153, 255},  {153, 53, 255},
        {255, 255, 0},   {255, 0, 255}, {0, 255, 255},  {128, 128, 128}, {192, 192, 192}, {255, 128, 0},
        {255, 0, 128},   {0, 255, 128}, {0, 128, 255},  {152, 152, 0},   {152, 0, 152},   {0, 152, 152},
        {128, 0, 255},   {64, 64, 64},  {153, 255, 53}, {255, 153, 53},  {255, 53, 153},  {53, 255, 153},
        {128, 255, 0},   {128, 0, 64},  {128, 64, 0},   {64, 128, 0},    {64, 0, 128},    {0, 64, 128},
        {0, 128, 64},
    };
    auto table = test::makeTable();
    EXPECT_EQ(table->paletteSize, 31);
    for (int i = 0; i < 31; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table->palette[i].red, expected[i].red);
        EXPECT_EQ(table->palette[i].green, expected[i].green);
        EXPECT_EQ(table->palette[i].blue, expected[i].blue);
    }
}

// Colours are handed out as palette indexes 0 to 30. After that each request gives UNSET, without
// starting over at 0, until a reset.
TEST(TrackTable, ColoursRunOutAfterThirtyOneUntilReset) {
    auto table = test::makeTable();
    for (int i = 0; i < 31; ++i) EXPECT_EQ(table->allocateColour(), i);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(table->allocateColour(), UNSET);
    table->reset();
    EXPECT_EQ(table->allocateColour(), 0);
}

TEST(TrackTable, RingAdvancesAndWraps) {
    auto table = test::makeTable();
    // A leftover count, as after an earlier lap of the ring; entering the slot must clear it.
    table->slots[1].count = 7;
    EXPECT_EQ(table->advanceSlot(), 1u);  // the first tracked frame after a reset
    EXPECT_EQ(table->slots[1].count, 0u);
    // 4998 further steps lead from slot 1 to slot 4999, the last one.
    for (uint32_t k = 2; k < kSlotCount; ++k) table->advanceSlot();
    EXPECT_EQ(table->currentSlot, kSlotCount - 1);
    table->slots[0].count = 9;
    EXPECT_EQ(table->advanceSlot(), 0u);  // the 5000th slot after slot 0
    EXPECT_EQ(table->slots[0].count, 0u);
}

// A reset empties slot 0 and rewinds the position and the colour counter. Slot 17 may keep its
// count because advanceSlot clears a slot on entering it.
TEST(TrackTable, ResetEmptiesOnlyWhatItMust) {
    auto table = test::makeTable();
    table->currentSlot = 17;
    table->slots[0].count = 4;
    table->slots[17].count = 6;
    table->nextColour = 12;
    table->reset();
    EXPECT_EQ(table->currentSlot, 0u);
    EXPECT_EQ(table->slots[0].count, 0u);
    EXPECT_EQ(table->nextColour, 0);
    EXPECT_EQ(table->slots[17].count, 6u);  // overwritten as the ring advances
    EXPECT_EQ(table->advanceSlot(), 1u);
}

TEST(PickMap, ClearEmptiesEveryCell) {
    auto map = std::make_unique<PickMap>();
    // The first cell, the last cell and one in between, so a clear that stops short is noticed.
    map->cells[0][0] = {3, 4};
    map->cells[481][639] = {5, 6};
    map->cells[200][300] = {7, 8};
    map->clear();
    for (int r = 0; r < kImageHeight; ++r)
        for (int c = 0; c < kImageWidth; ++c)
            ASSERT_TRUE(map->cells[r][c].slot == 0 && map->cells[r][c].record == 0) << r << "," << c;
}

}  // namespace
}  // namespace halvex
