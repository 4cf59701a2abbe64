// Reading a run's CSV into tracks, the per-track figures and the table of runs.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "stats/csv_file.h"
#include "stats/run_table.h"
#include "stats/track_row_reader.h"
#include "stats/track_store.h"
#include "stats/track_summary.h"

namespace halvex::test {
namespace {

// The status goes back unchecked, so the same helper serves tests of good and of bad input;
// "t.csv" is only the name handed to the reader.
Status readText(const std::string& text, TrackStore& store) {
    std::istringstream in(text);
    return readTrackStore(in, "t.csv", store);
}

TEST(TrackStore, ReadsABatchCsvSkippingCarriedPointsInAnyOrder) {
    // Window-mode rows: colour empty for track 7, carried-forward rows
    // (missed 2, 3) are not measurements; rows out of frame order; CRLF and
    // a last line without its end.
    const std::string text =
        "frame,time,track,colour,x,y,area,missed\r\n"
        "2,0.080,7,,12.5,20,9,1\r\n"
        "0,0.000,7,,10.5,20,9,0\r\n"
        "1,0.040,9,3,1,1,9,0\r\n"
        "3,0.120,7,,12.5,20,9,2\r\n"
        "\r\n"
        "4,0.160,7,,15.5,24,9,1";
    TrackStore store;
    ASSERT_TRUE(readText(text, store).ok());
    ASSERT_EQ(store.tracks.size(), 2u);
    EXPECT_EQ(store.tracks[0].id, 7u);
    // A row with missed 0 or 1 is kept: frames 2, 0 and 4 remain and are sorted, while frame 3,
    // with missed 2, is dropped.
    ASSERT_EQ(store.tracks[0].points.size(), 3u);
    EXPECT_EQ(store.tracks[0].points[0].frame, 0u);
    EXPECT_EQ(store.tracks[0].points[1].frame, 2u);
    EXPECT_EQ(store.tracks[0].points[2].frame, 4u);
    EXPECT_DOUBLE_EQ(store.tracks[0].points[2].x, 15.5);
    // The spacing has to come from the rows' own times and frames: 0.080 s at frame 2 and 0.160 s
    // at frame 4 both give 0.04 s a frame.
    EXPECT_DOUBLE_EQ(store.secondsPerFrame, 0.04);
    EXPECT_EQ(store.pointCount(), 4u);
}

TEST(TrackStore, BadInputEndsWithTheLineAndTheReason) {
    // Built from kMaxLine so that it stays too long if the limit changes; the expected message
    // spells the limit out as 4096, so that text must change with it.
    const std::string longLine = "1,1," + std::string(TrackRowReader::kMaxLine + 10, '7') + ",2\n";
    const struct {
        std::string text, message;
    } cases[] = {
        {"", "empty file"},
        {"frame,x,y\n1,2,3\n", "line 1: the header needs the columns frame, track, x and y"},
        {"frame,track,x,y\n1,2,3\n", "line 2: too few columns"},
        {"frame,track,x,y\n1,2,3,4\n-1,2,3,4\n", "line 3: the frame is not a whole number"},
        {"frame,track,x,y\n1,2,nan,4\n", "line 2: x and y must be numbers"},
        {"frame,track,x,y\n1,2,1e999,4\n", "line 2: x and y must be numbers"},
        {"frame,track,x,y,missed\n1,2,3,4,x\n", "line 2: missed is not a whole number"},
        {"frame,time,track,x,y\n1,,2,3,4\n", "line 2: the time is not a number"},
        {"frame,track,x,y\n1,2,3,4\n" + longLine, "line 3: longer than 4096 characters"},
        {std::string("frame,track,x,y\n1,\0\xff,3,4\n", 25), "line 2: the track is not a whole number"},
        {"frame,track,x,y\n5,2,3,4\n5,2,3,4\n", "track 2 has two points in frame 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        TrackStore store;
        const Status s = readText(c.text, store);
        ASSERT_FALSE(s.ok());
        // The message has to contain the reason, not equal it, so the reader may put more around
        // it.
        EXPECT_NE(s.message().find(c.message), std::string::npos) << s.message();
    }
}

TEST(TrackStore, ReadsLinesAcrossTheBufferBoundary) {
    // Far more than one buffer of rows, each row's numbers checked.
    std::ostringstream text;
    // The default six digits would round 19999.25 and break the comparison of x below.
    text.precision(12);
    text << "frame,time,track,colour,x,y,area,missed\n";
    // Rows differ in length as f gains digits, so the buffer's end can fall at different places
    // within a row.
    const uint32_t rows = 20000;
    for (uint32_t f = 0; f < rows; ++f)
        text << f << ',' << f * 0.5 << ",1,," << f + 0.25 << ',' << 3 * f << ",12,0\n";
    TrackStore store;
    ASSERT_TRUE(readText(text.str(), store).ok());
    ASSERT_EQ(store.tracks.size(), 1u);
    ASSERT_EQ(store.tracks[0].points.size(), rows);
    // ASSERT stops at the first wrong row; one lost row would otherwise report a failure for each
    // row after it.
    for (uint32_t f = 0; f < rows; ++f) {
        const TrackPoint& p = store.tracks[0].points[f];
        ASSERT_EQ(p.frame, f);
        ASSERT_DOUBLE_EQ(p.x, f + 0.25);
        ASSERT_DOUBLE_EQ(p.y, 3.0 * f);
    }
    EXPECT_DOUBLE_EQ(store.secondsPerFrame, 0.5);
}

TEST(TrackFigures, PathNetSpeedAndStraightness) {
    // A 3-4-5 step, then back 3 in x, with a gap of one frame: 10 frames a second.
    Track t{4, {{10, 0, 0}, {11, 3, 4}, {13, 0, 4}}};
    // The path is 5 + 3 = 8 and the net displacement runs from (0, 0) to (0, 4), so 4. Duration
    // counts the gap: (13 - 10) x 0.1 = 0.3 s, which makes the speed 8 / 0.3 = 80 / 3 and the
    // straightness 4 / 8 = 0.5.
    const TrackFigures f = trackFigures(t, 0.1);
    EXPECT_EQ(f.firstFrame, 10u);
    EXPECT_EQ(f.lastFrame, 13u);
    EXPECT_EQ(f.points, 3u);
    EXPECT_NEAR(f.durationSeconds, 0.3, 1e-12);
    EXPECT_DOUBLE_EQ(f.pathLength, 8.0);
    EXPECT_DOUBLE_EQ(f.netDisplacement, 4.0);
    ASSERT_TRUE(f.meanSpeed);
    EXPECT_NEAR(*f.meanSpeed, 80.0 / 3, 1e-9);
    ASSERT_TRUE(f.straightness);
    EXPECT_DOUBLE_EQ(*f.straightness, 0.5);

    // One point has neither duration nor path, so both ratios would be 0 / 0 and are left unset
    // instead.
    const TrackFigures still = trackFigures(Track{5, {{3, 1, 1}}}, 0.1);
    EXPECT_FALSE(still.meanSpeed);
    EXPECT_FALSE(still.straightness);

    const std::string path = ::testing::TempDir() + "/stats-summary.csv";
    // With 0.5 um per pixel the path 8 becomes 4 and the net displacement 4 becomes 2. For the
    // single point the unset speed and straightness are written as empty fields, while the true
    // zeros are written as 0.
    ASSERT_TRUE(writeTrackSummary(path, {f, still}, 0.5).ok());
    std::ifstream in(path);
    std::stringstream written;
    written << in.rdbuf();
    EXPECT_EQ(
        written.str(),
        "track,first_frame,last_frame,points,duration_s,path_length,net_displacement,mean_speed,straightness,"
        "path_length_um,net_displacement_um,mean_speed_um\n"
        "4,10,13,3," +
            csvNumber(f.durationSeconds) + ",8,4," + csvNumber(f.meanSpeed) + ",0.5,4,2," +
            csvNumber(*f.meanSpeed * 0.5) +
            "\n"
            "5,3,3,1,0,0,0,,,0,0,\n");
}

TEST(RunTable, RowsQuoteTextAndAggregateChecksHeaders) {
    const std::string dir = ::testing::TempDir() + "/stats-run-table";
    std::filesystem::create_directories(dir);
    RunRow ok;
    ok.file = "a,b.avi";
    ok.frames = 10;
    ok.tracks = 2;
    ok.particlesPerFrame = 1.5;
    ok.msdTracks = 1;
    ok.n = 1.0;
    ok.A = 0.25;
    ok.meanSpeed = 3;
    ok.lengthUnit = "um";
    // Only the file and status are set, so the eight columns between them must come out empty, not
    // as zeros.
    RunRow failed;
    failed.file = "c.avi";
    failed.status = "failed: cannot open \"c.avi\"";
    EXPECT_EQ(runTableLine(ok), "\"a,b.avi\",10,2,1.5,1,1,0.25,3,um,ok");
    // A field with quotes is quoted as a whole and its inner quotes are doubled; plain c.avi stays
    // bare.
    EXPECT_EQ(runTableLine(failed), "c.avi,,,,,,,,,\"failed: cannot open \"\"c.avi\"\"\"");

    ASSERT_TRUE(writeRunTable(dir + "/one.csv", {ok}).ok());
    ASSERT_TRUE(writeRunTable(dir + "/two.csv", {failed}).ok());
    ASSERT_TRUE(aggregateRunTables(dir + "/all.csv", {dir + "/one.csv", dir + "/two.csv"}).ok());
    std::vector<std::string> lines;
    const Status read = readRunTableLines(dir + "/all.csv", lines);
    ASSERT_TRUE(read.ok()) << read.message();
    // Two rows from two tables: the headers are not among the lines returned.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], runTableLine(ok));
    EXPECT_EQ(lines[1], runTableLine(failed));

    // The temporary stream closes at the end of this statement, so the rows are on disk before the
    // next call reads them.
    std::ofstream(dir + "/other.csv") << "frame,x\n1,2\n";
    // The good table comes first, so the refusal must leave no partial output even though one
    // input was acceptable.
    const Status refused = aggregateRunTables(dir + "/all2.csv", {dir + "/one.csv", dir + "/other.csv"});
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.message().find("its header differs"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir + "/all2.csv"));
}

TEST(RunTable, AggregateCommandStatuses) {
    const std::string dir = ::testing::TempDir() + "/stats-aggregate";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(writeRunTable(dir + "/a.csv", {RunRow{}}).ok());
    struct Case {
        std::vector<std::string> words;
        int status;
    };
    // The word after --aggregate is the output and the rest are inputs. No input, or an output
    // that is also an input, gives 2; an input that cannot be read gives 1. The successful case
    // stays last because the check after the loop reads the all.csv it writes.
    const Case cases[] = {
        {{"--aggregate", dir + "/all.csv"}, 2},
        {{"--aggregate", dir + "/a.csv", dir + "/a.csv"}, 2},
        {{"--aggregate", dir + "/all.csv", dir + "/missing.csv"}, 1},
        {{"--aggregate", dir + "/all.csv", dir + "/a.csv", dir + "/a.csv"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.back());
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(runAggregateCommand(c.words), c.status);
        const std::string err = ::testing::internal::GetCapturedStderr();
        // Something is written to stderr exactly when the status is not 0.
        EXPECT_EQ(err.empty(), c.status == 0) << err;
    }
    std::vector<std::string> lines;
    const Status read = readRunTableLines(dir + "/all.csv", lines);
    ASSERT_TRUE(read.ok()) << read.message();
    // Naming a.csv twice gives its single row twice: repeated inputs are not merged.
    EXPECT_EQ(lines.size(), 2u);
}

}  // namespace
}  // namespace halvex::test
