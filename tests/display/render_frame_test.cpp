// renderFrame: the grey transfer, the trail dots and the pick map, the clear
// and the three views.
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "display_fixture.h"

namespace halvex::test {
namespace {

constexpr Pixel kBlue = 0x0000FF;     // palette 2
constexpr Pixel kRed = 0xFF0000;      // palette 3
constexpr Pixel kGreen30 = 0x008040;  // palette 30

bool pickMapEmpty(const PickMap& map) {
    for (auto& row : map.cells)
        for (const PickCell& c : row)
            if (c.slot != 0 || c.record != 0) return false;
    return true;
}

using RenderFrame = DisplayFixture;

TEST_F(RenderFrame, StoredRowShowsOnDisplayRow479MinusRowAndTheLastTwoRowsStayBlack) {
    for (int r = 0; r < kImageHeight; ++r)
        for (int x = 0; x < kImageWidth; ++x) grey->pixels[r * kImageWidth + x] = uint8_t(r * 7 + x + 1);
    render(kViewVideo, false);
    for (int r = 0; r < kSourceRows; ++r)
        for (int x = 0; x < kImageWidth; ++x) {
            const Pixel v = uint8_t(r * 7 + x + 1);
            ASSERT_EQ(shown(x, 479 - r), v * 0x010101u) << "stored row " << r << " column " << x;
        }
    for (int d : {480, 481})
        for (int x = 0; x < kImageWidth; ++x) ASSERT_EQ(shown(x, d), kBlack) << d << "," << x;
    EXPECT_EQ(target.shows, 1);
    EXPECT_EQ(target.last, &canvas->surface());
}

// Which records get a dot and a pick-map entry.
TEST_F(RenderFrame, DrawsAndPicksOnlyColouredRecordsOfLengthFiveOrMore) {
    struct Case {
        uint8_t colour;
        uint32_t length;
        Pixel expected;  // black = no dot
    };
    const Case cases[] = {
        {2, 4, kBlack},       {2, 5, kBlue},   {30, 6, kGreen30}, {3, 1000, kRed}, {UNSET, 5, kBlack},
        {UNSET, 999, kBlack}, {31, 5, kBlack}, {40, 5, kBlack},   {3, 0, kBlack},
    };
    table->currentSlot = 7;
    table->slots[7].count = 0;
    const uint32_t y = 200;
    for (size_t i = 0; i < std::size(cases); ++i)
        addRecord(uint32_t(20 + 40 * i), y, cases[i].colour, cases[i].length);
    render(kViewVideo, false);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const int x = int(20 + 40 * i), d = kImageHeight - int(y);
        const bool drawn = cases[i].expected != kBlack;
        EXPECT_EQ(shown(x, d), cases[i].expected);
        EXPECT_EQ(layers->trailColours.px[d][x], cases[i].expected);
        EXPECT_EQ(layers->trailStencil.px[d][x], drawn ? kBlack : kWhite);
        const PickCell cell = pickMap->cells[d][x];
        EXPECT_EQ(cell.slot, drawn ? 7u : 0u);
        EXPECT_EQ(cell.record, drawn ? uint32_t(i) : 0u);
    }
}

// Dots near and past the edges: cut by the canvas, picked only on the map.
TEST_F(RenderFrame, DotsAtTheEdgesAreCutAndPickedOnlyInsideTheMap) {
    struct Case {
        uint32_t x, y;
        int dotRow, dotColumn;  // a pixel the dot must colour, or -1
        int pickRow;            // -1 = no pick-map entry
    };
    const Case cases[] = {
        {320, 282, 200, 320, 200},      {100, 0, 481, 100, -1},  // display row 482: dot cut, not picked
        {100, 1, 481, 100, 481},        {5, 482, 0, 5, 0},
        {0, 100, 382, 0, 382},          {640, 100, 382, 639, -1},  // column past the map
        {700, 100, -1, -1, -1},         {100, 483, 0, 100, -1},    // display row -1
        {100, 4000000000u, -1, -1, -1}, {4000000000u, 100, -1, -1, -1},
    };
    table->currentSlot = 3;
    table->slots[3].count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        layers->startUp();
        pickMap->clear();
        table->slots[3].count = 0;
        addRecord(c.x, c.y, 3, 9);
        render(kViewVideo, false);
        if (c.dotRow >= 0) {
            EXPECT_EQ(shown(c.dotColumn, c.dotRow), kRed);
        }
        int painted = 0;
        for (auto& row : layers->trailColours.px)
            for (Pixel p : row) painted += p != kBlack;
        EXPECT_EQ(painted > 0, c.dotRow >= 0);
        if (c.pickRow >= 0) {
            EXPECT_EQ(pickMap->cells[c.pickRow][c.x].slot, 3u);
        } else {
            EXPECT_TRUE(pickMapEmpty(*pickMap));
        }
    }
}

TEST_F(RenderFrame, TheLaterParticleOnAPixelOwnsItsPickCellAndOldTrailsStay) {
    table->currentSlot = 5;
    table->slots[5].count = 0;
    addRecord(50, 300, 2, 5);
    addRecord(50, 300, 3, 5);  // same pixel, later in the slot
    render(kViewVideo, false);
    EXPECT_EQ(pickMap->cells[182][50].record, 1u);
    EXPECT_EQ(shown(50, 182), kRed);

    table->advanceSlot();  // slot 6
    addRecord(400, 100, 2, 7);
    addRecord(400, 100, 2, 7);
    addRecord(50, 300, 30, 8);  // the same pixel, a later frame
    render(kViewVideo, false);
    EXPECT_EQ(pickMap->cells[182][50].slot, 6u);
    EXPECT_EQ(pickMap->cells[182][50].record, 2u);
    EXPECT_EQ(shown(50, 182), kGreen30);

    table->advanceSlot();  // an empty slot draws nothing and keeps the trails
    render(kViewVideo, false);
    EXPECT_EQ(shown(50, 182), kGreen30);
    EXPECT_EQ(shown(400, 382), kBlue);
    EXPECT_EQ(pickMap->cells[382][400].slot, 6u);
    EXPECT_EQ(pickMap->cells[382][400].record, 1u);
}

TEST_F(RenderFrame, ClearOverlaysEmptiesTrailsSelectionAndPickMapThenLowers) {
    table->currentSlot = 2;
    table->slots[2].count = 0;
    addRecord(100, 100, 2, 5);
    render(kViewVideo, false);
    layers->selectedTrackPicture.fill(kRed);
    table->advanceSlot();
    addRecord(300, 300, 3, 5);  // drawn after the clear, in the same render

    clearOverlays = true;
    render(kViewVideo, false);
    EXPECT_FALSE(clearOverlays);
    EXPECT_EQ(shown(100, 382), kBlack);
    EXPECT_EQ(shown(300, 182), kRed);
    for (int d = 0; d < kImageHeight; ++d)
        for (int x = 0; x < kImageWidth; ++x) {
            const bool newDot = std::abs(x - 300) <= 2 && std::abs(d - 182) <= 2;
            if (!newDot) {
                ASSERT_EQ(layers->trailColours.px[d][x], kBlack) << x << "," << d;
                ASSERT_EQ(layers->trailStencil.px[d][x], kWhite) << x << "," << d;
            }
            ASSERT_EQ(layers->selectedTrackPicture.px[d][x], kBlack) << x << "," << d;
            if (d != 182 || x != 300) {
                ASSERT_EQ(pickMap->cells[d][x].slot, 0u) << x << "," << d;
            }
        }
    EXPECT_EQ(pickMap->cells[182][300].slot, 3u);
}

// The views, with the start-up mask: a circle of radius 160 around (322, 281)
// with a hole of radius 40.
class RenderViews : public DisplayFixture {
protected:
    void SetUp() override {
        DisplayFixture::SetUp();
        makeMask(MaskGeometry{});
        table->currentSlot = 4;
        table->slots[4].count = 0;
        addRecord(422, 482 - 281, 2, 5);  // inside the region, display (422, 281)
        addRecord(50, 482 - 50, 3, 5);    // outside it, display (50, 50)
    }
};

TEST_F(RenderViews, VideoWithTheMaskBlacksOutEverythingOutsideTheRegion) {
    std::memset(grey->pixels, 100, kFrameBytes);
    render(kViewVideo, true);
    EXPECT_EQ(shown(422, 281), kBlue);      // the dot replaces the frame
    EXPECT_EQ(shown(50, 50), kBlack);       // a dot outside the region
    EXPECT_EQ(shown(600, 450), kBlack);     // the frame outside the region
    EXPECT_EQ(shown(322, 281), kBlack);     // the hole
    EXPECT_EQ(shown(402, 281), 0x646464u);  // the frame inside

    render(kViewVideo, false);
    EXPECT_EQ(shown(50, 50), kRed);
    EXPECT_EQ(shown(600, 450), 0x646464u);
    EXPECT_EQ(shown(322, 281), 0x646464u);
    EXPECT_EQ(shown(0, 481), kBlack);  // never written by the transfer
}

TEST_F(RenderViews, TrackerShowsGreyOutsideTheRegionAndTheTrailsInColour) {
    grey->pixels[(479 - 281) * kImageWidth + 380] = 255;  // foreground at display (380, 281)
    render(kViewTracker, true);
    EXPECT_EQ(shown(422, 281), kBlue);
    EXPECT_EQ(shown(600, 450), kGrey);
    EXPECT_EQ(shown(322, 281), kGrey);  // the hole is excluded too
    EXPECT_EQ(shown(402, 281), kBlack);
    EXPECT_EQ(shown(380, 281), kWhite);
    EXPECT_EQ(shown(0, 0), kBlack);          // the overlay's black border
    EXPECT_EQ(shown(50, 50), kGrey | kRed);  // trails are ORed over the grey

    render(kViewTracker, false);
    EXPECT_EQ(shown(600, 450), kBlack);
    EXPECT_EQ(shown(50, 50), kRed);
}

TEST_F(RenderViews, SelectedTrackShowsExactlyTheSelectedTrackPicture) {
    std::memset(grey->pixels, 100, kFrameBytes);
    drawTrackDot(layers->selectedTrackPicture, 200, 200, kRed);
    drawTrackDot(layers->selectedTrackPicture, 210, 200, kBlue);
    render(kViewSelectedTrack, true);
    EXPECT_EQ(0, std::memcmp(canvas->surface().px, layers->selectedTrackPicture.px,
                             sizeof(layers->selectedTrackPicture.px)));
    EXPECT_EQ(shown(200, 282), kRed);
    // The dots still go into the trails and the pick map.
    EXPECT_EQ(layers->trailColours.px[281][422], kBlue);
    EXPECT_EQ(pickMap->cells[281][422].slot, 4u);

    table->advanceSlot();
    clearOverlays = true;
    render(kViewSelectedTrack, true);
    for (auto& row : canvas->surface().px)
        for (Pixel p : row) ASSERT_EQ(p, kBlack);
    EXPECT_EQ(target.shows, 2);
}

TEST(TrackDot, IsADiscOfTwelvePixelsAroundDisplayRow482MinusY) {
    auto layer = std::make_unique<Layer>();
    layer->fill(kBlack);
    drawTrackDot(*layer, 100, 82, kRed);  // box (98, 398) - (102, 402)
    const char* rows[] = {"..##..", ".####.", ".####.", "..##.."};
    for (int d = 397; d <= 402; ++d)
        for (int x = 97; x <= 102; ++x) {
            const bool inBox = d >= 398 && d < 402 && x < 102;
            const bool expected = inBox && rows[d - 398][x - 97] == '#';
            EXPECT_EQ(layer->px[d][x], expected ? kRed : kBlack) << x << "," << d;
        }
}

}  // namespace
}  // namespace halvex::test
