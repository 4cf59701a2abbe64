// The analysis run's CSV rows and log blocks, checked against what printf
// makes of the same numbers: the rows are built by hand for speed, and
// stored files and their readers rely on every character.
#include "batch/analysis_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "batch/video_clock.h"
#include "tests/batch/batch_fixture.h"

namespace halvex {
namespace {

std::string printed(const char* format, auto... values) {
    char line[256];
    const int length = std::snprintf(line, sizeof line, format, values...);
    return std::string(line, size_t(length));
}

TEST(AnalysisOutput, RowsAndBlocksReadAsPrintfWritesThem) {
    struct Row {
        int64_t frame;
        uint64_t ms;
        uint32_t id;
        double x, y;
        uint32_t area;
    };
    // Ties at the third decimal (exact in binary), values that round to
    // zero from below, negatives, positions just off the picture's edge
    // (rounded to -1 in the log), long runs and large numbers.
    const std::vector<Row> rows = {
        {0, 0, 1, 0.0625, 0.1875, 1},
        {1, 40, 2, -0.0004, -0.0005, 7},
        {2, 80, 3, -0.4999, -0.5, 12},
        {25, 1000, 4, 639.4995, 479.0005, 3},
        {99999, 3999960, 4294967295u, 12345.6785, 1e-9, 4294967295u},
        {123456789012, 4938271560480, 17, 2.5, 1.125, 0},
        {7, 999, 5, 100.00049999999999, 99.99950000000001, 5},
    };
    const std::string dir = test::testFolder();
    AnalysisOutput out;
    ASSERT_TRUE(out.openCsv(dir + "/a.csv"));
    out.setLog(dir + "/a.log");
    std::string csv = "frame,time,track,colour,x,y,area,missed\n";
    std::string blocks;
    for (const Row& r : rows) {
        Spot spot;
        spot.x = r.x;
        spot.y = r.y;
        spot.area = r.area;
        out.add(r.frame, r.ms, r.id, spot);
        auto shown = [](double v) { return std::abs(v) < 0.0005 ? 0.0 : v; };
        csv += printed("%lld,%llu.%03u,%u,,%.3f,%.3f,%u,0\n", static_cast<long long>(r.frame),
                       static_cast<unsigned long long>(r.ms / 1000), unsigned(r.ms % 1000), r.id, shown(r.x),
                       shown(r.y), r.area);
        const TickTime t = videoTickTime(r.ms);
        blocks += "\r\n$NEW TRACK\r\nHR\t MIN\t SEC\t MSEC\t X(px)\t Y(px)\r\n";
        blocks += printed("%02d\t %02d\t %02d\t %04d\t%04lld\t %04lld\r\n", t.hour, t.minute, t.second,
                          t.millisecond, std::llround(r.x), std::llround(r.y));
        blocks += "$$END TRACK";
        out.closeTracks({r.id});
    }
    ASSERT_TRUE(out.finish());
    EXPECT_EQ(test::readFile(dir + "/a.csv"), csv);
    const std::string log = test::readFile(dir + "/a.log");
    ASSERT_GE(log.size(), blocks.size());
    EXPECT_EQ(log.substr(log.size() - blocks.size()), blocks);
    EXPECT_NE(csv.find(",0.062,0.188,"), std::string::npos);  // ties to even, as printf rounds them
    EXPECT_NE(blocks.find("\t -001\r\n"), std::string::npos);
}

}  // namespace
}  // namespace halvex
