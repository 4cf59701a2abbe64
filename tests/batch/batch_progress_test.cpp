// The progress bar's text.
#include <gtest/gtest.h>

#include "batch/batch_progress.h"

namespace halvex {

// Compares the exact text of formatProgress from the start of a run to its end, with a rate of 0
// and a total of 0 among the cases.
TEST(BatchProgress, BarAndTimeLeft) {
    struct Case {
        uint32_t done, total;
        double fps;
        const char* text;
    };
    // The bar has 30 cells, so 125/250 fills 15; the 125 frames left at 500 fps take 0.25 s, shown
    // rounded up as 0:00:01.
    const Case cases[] = {
        {0, 250, 0, "[..............................] 0/250 frames"},
        {125, 250, 500, "[###############...............] 125/250 frames, 500 fps, 0:00:01 left"},
        {10, 3'000'010, 600, "[..............................] 10/3000010 frames, 600 fps, 1:23:20 left"},
        {250, 250, 812.4, "[##############################] 250/250 frames, 812 fps, 0:00:00 left"},
        {0, 0, 0, "[##############################] 0/0 frames"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatProgress(c.done, c.total, c.fps), c.text);
}

}  // namespace halvex
