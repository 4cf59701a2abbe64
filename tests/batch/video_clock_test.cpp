// Video time of a frame from the file's rate and scale.
#include <gtest/gtest.h>

#include "batch/video_clock.h"

namespace halvex {

TEST(VideoClock, MillisecondsFromRateAndScale) {
    struct Case {
        uint32_t index, rate, scale;
        uint64_t ms;
    };
    const Case cases[] = {
        {0, 25, 1, 0},
        {3, 25, 1, 120},
        {1, 30000, 1001, 33},  // 33.37 rounds down
        {30, 30000, 1001, 1001},
        {7, 3, 1, 2333},
        {5, 0, 1, 0},  // no rate stated
        {5, 25, 0, 0},
        // index x scale x 1000 is far beyond 64 bits; the result is not.
        {4'000'000'000u, 3'000'000'000u, 4'000'000'000u, 5'333'333'333'333ull},
        {4'000'000'000u, 1, 4'000'000'000u, UINT64_MAX},  // held at the largest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + " at " + std::to_string(c.rate) + "/" +
                     std::to_string(c.scale));
        EXPECT_EQ(videoMilliseconds(c.index, c.rate, c.scale), c.ms);
    }
}

TEST(VideoClock, TickTimeOfTheFrameShown) {
    VideoClock clock(25, 1);
    clock.setFrame(93'075);  // 3723 s = 1 h 2 min 3 s
    const TickTime t = clock.now();
    EXPECT_EQ(t.hour, 1);
    EXPECT_EQ(t.minute, 2);
    EXPECT_EQ(t.second, 3);
    EXPECT_EQ(t.millisecond, 0);
    EXPECT_EQ(videoTickTime(3'723'004).millisecond, 4);
    EXPECT_EQ(videoTickTime(uint64_t(70'000) * 3'600'000 + 61'001).hour, 65535);  // held at the largest
    EXPECT_EQ(videoTickTime(uint64_t(70'000) * 3'600'000 + 61'001).minute, 1);
}

}  // namespace halvex
