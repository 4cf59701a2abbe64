#include "window/dialog_units.h"

#include <gtest/gtest.h>

namespace halvex {
namespace {

// x px = round(dlu x 6 / 4), y px = round(dlu x 13 / 8), halves away from zero.
TEST(DialogUnits, ConvertsAndRoundsHalvesUp) {
    struct Case {
        int dlu, x, y;
    };
    const Case cases[] = {
        {0, 0, 0},       {1, 2, 2},  // 1.5, 1.625
        {14, 21, 23},                // 21, 22.75
        {15, 23, 24},                // 22.5, 24.375
        {41, 62, 67},                // 61.5, 66.625
        {79, 119, 128},              // 118.5, 128.375
        {231, 347, 375},             // 346.5, 375.375
        {593, 890, 964},             // 889.5, 963.625
        {329, 494, 535},             // 493.5, 534.625
        {-3, -5, -5},                // -4.5, -4.875
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dlu);
        EXPECT_EQ(dluToPixelsX(c.dlu), c.x);
        EXPECT_EQ(dluToPixelsY(c.dlu), c.y);
    }
}

// Each of place and size converts on its own: the main window's picture
// control, 429 x 302 at (8, 20), is 644 x 491 px at (12, 33).
TEST(DialogUnits, RectConvertsPlaceAndSizeSeparately) {
    const PixelRect r = dluRectToPixels(8, 20, 429, 302);
    EXPECT_EQ(r.x, 12);
    EXPECT_EQ(r.y, 33);
    EXPECT_EQ(r.width, 644);
    EXPECT_EQ(r.height, 491);
}

}  // namespace
}  // namespace halvex
