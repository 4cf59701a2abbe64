// Whole batch runs on generated clips: the CSV and log contents, the
// sampling rule at the end of a file, the options' effect and the snapshot.
#include <opencv2/imgcodecs.hpp>

#include "tests/batch/batch_fixture.h"

namespace halvex::test {

namespace {

std::vector<uint32_t> csvFrames(const std::string& path) {
    std::vector<uint32_t> frames;
    for (auto& row : readCsvRows(path)) frames.push_back(uint32_t(std::stoul(row["frame"])));
    return frames;
}

}  // namespace

// One disc moving 2 px right per frame at 29.97 frames per second; frames
// 1, 3 and 5 are tracked (7, the last, resets the tracker).
TEST(BatchRun, CsvRowsAndLogBlockOfOneDisc) {
    const std::string dir = testFolder();
    const std::string avi = writeDiscClip(
        dir + "/disc.avi", 8,
        [](uint32_t k) {
            return std::vector<Disc>{{420 + 2 * int(k), 281}};
        },
        30000, 1001);
    const CommandRun run =
        runBatchWords({"--batch", avi, "--log", dir + "/log.txt", "--csv", dir + "/out.csv"});
    ASSERT_EQ(run.status, 0) << run.err;

    const std::string csv = readFile(dir + "/out.csv");
    ASSERT_EQ(csv.substr(0, csv.find('\n')), "frame,time,track,colour,x,y,area,missed");
    const auto rows = readCsvRows(dir + "/out.csv");
    ASSERT_EQ(rows.size(), 3u);
    // Frame 5 is 5 x 1001 / 30000 = 0.16683 s into the video; the disc's
    // centre is column 430, row 281 of the picture.
    const auto& row = rows[2];
    EXPECT_EQ(row.at("frame"), "5");
    EXPECT_EQ(row.at("time"), "0.166");
    EXPECT_EQ(row.at("track"), "1");
    EXPECT_EQ(row.at("colour"), "0");
    EXPECT_EQ(row.at("x"), "430");
    EXPECT_EQ(row.at("y"), "281");
    EXPECT_EQ(row.at("missed"), "1");
    const int area = std::stoi(row.at("area"));
    EXPECT_GT(area, 8);
    EXPECT_LT(area, 350);
    EXPECT_EQ(rows[0].at("missed"), "0");  // the first tracked frame
    EXPECT_EQ(rows[0].at("area"), row.at("area"));

    // The log lists all three points, the first tracked frame's included,
    // with the video time and the tracker's display row 482 - (479 - 281).
    EXPECT_EQ(readFile(dir + "/log.txt"),
              "\r\n$NEW TRACK\r\nHR\t MIN\t SEC\t MSEC\t X(px)\t Y(px)\r\n"
              "00\t 00\t 00\t 0033\t0422\t 0284\r\n"
              "00\t 00\t 00\t 0100\t0426\t 0284\r\n"
              "00\t 00\t 00\t 0166\t0430\t 0284\r\n"
              "$$END TRACK");
    EXPECT_NE(run.out.find("8 frames, 3 tracked frames, 1 tracks, 3 particles"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.err.find('\r'), std::string::npos);  // no progress bar when not on a terminal
}

// The tracked frames are k with k + 1 a multiple of sampling + 1, but never
// the last frame, whose tick wraps the counter to 0 and resets the tracker.
TEST(BatchRun, FrameCountThatIsNoMultipleOfTheSamplingInterval) {
    struct Case {
        uint32_t frames, sampling;
        std::vector<uint32_t> tracked;
    };
    const Case cases[] = {
        {10, 3, {3, 7}},      {12, 3, {3, 7}},  // 11 + 1 is a multiple of 4, but 11 is the last frame
        {9, 1, {1, 3, 5, 7}}, {2, 1, {}},      {1, 1, {}},
    };
    const std::string dir = testFolder();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames, sampling " + std::to_string(c.sampling));
        const std::string name = dir + "/s" + std::to_string(c.frames) + "-" + std::to_string(c.sampling);
        const std::string avi = writeDiscClip(name + ".avi", c.frames, [](uint32_t) {
            return std::vector<Disc>{{420, 281}};
        });
        const CommandRun run = runBatchWords({"--batch", avi, "--sampling", std::to_string(c.sampling),
                                              "--log", name + ".txt", "--csv", name + ".csv"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(csvFrames(name + ".csv"), c.tracked);
        EXPECT_NE(run.out.find(std::to_string(c.frames) + " frames, " + std::to_string(c.tracked.size()) +
                               " tracked frames"),
                  std::string::npos)
            << run.out;
        // No tracks, no log: nothing is appended, not even an empty file.
        EXPECT_EQ(std::filesystem::exists(name + ".txt"), !c.tracked.empty());
    }
}

// Each option reaches the engine: a disc at (100, 300), outside the
// window's default mask, is found only when the mask is moved onto it.
TEST(BatchRun, OptionsChangeWhatIsTracked) {
    struct Case {
        std::vector<std::string> options;
        const char* summary;
    };
    const Case cases[] = {
        {{}, "0 tracks"},
        {{"--centre", "100,300", "--no-inner"}, "6 tracked frames, 1 tracks"},
        {{"--centre", "100,300"}, "0 tracks"},  // inside the hole
        {{"--centre", "100,300", "--no-inner", "--white"}, "0 tracks"},
        {{"--centre", "100,300", "--no-inner", "--threshold", "255"}, "0 tracks"},
        {{"--centre", "100,300", "--no-inner", "--sampling", "3"}, "3 tracked frames, 1 tracks"},
        // 35 px off both axes: inside a square of half size 40, outside the circle.
        {{"--centre", "135,335", "--no-inner", "--outer", "40"}, "0 tracks"},
        {{"--centre", "135,335", "--no-inner", "--outer", "40", "--mask", "square"}, "1 tracks"},
        {{"--centre", "135,335", "--inner", "20", "--outer", "40", "--mask", "square"}, "1 tracks"},
    };
    const std::string dir = testFolder();
    const std::string avi = writeDiscClip(dir + "/corner.avi", 14, [](uint32_t) {
        return std::vector<Disc>{{100, 300}};
    });
    int n = 0;
    for (const Case& c : cases) {
        std::string line;
        for (const auto& o : c.options) line += o + " ";
        SCOPED_TRACE(line);
        std::vector<std::string> words = {"--batch", avi, "--log", dir + "/log" + std::to_string(n++)};
        words.insert(words.end(), c.options.begin(), c.options.end());
        const CommandRun run = runBatchWords(words);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(c.summary), std::string::npos) << run.out;
    }
}

// A run that records no particle at all ends with one line that says what
// to change; a run that finds something does not print it.
TEST(BatchRun, AnEmptyRunEndsWithWhatToChange) {
    const std::string dir = testFolder();
    const std::string avi = writeDiscClip(dir + "/corner.avi", 8, [](uint32_t) {
        return std::vector<Disc>{{100, 300}};
    });
    const CommandRun empty = runBatchWords({"--batch", avi, "--log", dir + "/a.txt"});
    ASSERT_EQ(empty.status, 0) << empty.err;
    EXPECT_NE(empty.out.find("0 tracks, 0 particles"), std::string::npos) << empty.out;
    ASSERT_FALSE(empty.err.empty());
    ASSERT_EQ(empty.err.back(), '\n');
    const std::string err = empty.err.substr(0, empty.err.size() - 1);
    const std::string last = err.substr(err.rfind('\n') + 1);
    for (const char* option : {"--threshold", "--white", "--centre", "--outer", "--inner"})
        EXPECT_NE(last.find(option), std::string::npos) << option << " in: " << last;
    EXPECT_EQ(empty.err.find("--threshold"), empty.err.rfind("--threshold")) << "one line of advice";

    const CommandRun found =
        runBatchWords({"--batch", avi, "--log", dir + "/b.txt", "--centre", "100,300", "--no-inner"});
    ASSERT_EQ(found.status, 0) << found.err;
    EXPECT_NE(found.out.find("1 tracks"), std::string::npos) << found.out;
    EXPECT_EQ(found.err.find("--threshold"), std::string::npos) << found.err;
}

// An output that could not be written is reported and left out of the
// summary; the others are listed.
TEST(BatchRun, TheSummaryListsOnlyTheOutputsWritten) {
    const std::string dir = testFolder();
    const std::string avi = writeDiscClip(dir + "/disc.avi", 8, [](uint32_t) {
        return std::vector<Disc>{{420, 281}};
    });
    const std::string log = dir + "/log.txt", csv = dir + "/out.csv", snap = dir + "/snap.png";
    struct Case {
        std::string log, csv, snap;
    };
    const Case cases[] = {
        {"/dev/full", csv, snap},
        {log, "/dev/full", snap},
        {log, csv, "/dev/full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log + " " + c.csv + " " + c.snap);
        const CommandRun run =
            runBatchWords({"--batch", avi, "--log", c.log, "--csv", c.csv, "--snapshot", c.snap});
        EXPECT_EQ(run.status, kBatchOutputFailed) << run.err;
        EXPECT_NE(run.out.find("1 tracks"), std::string::npos) << run.out;
        for (const auto& [name, path] : {std::pair{"log ", c.log}, {"csv ", c.csv}, {"snapshot ", c.snap}}) {
            const bool written = path != "/dev/full";
            EXPECT_EQ(run.out.find(name + path) != std::string::npos, written) << run.out;
            EXPECT_EQ(run.out.find(name + std::string("not written")) != std::string::npos, !written)
                << run.out;
        }
    }
}

// The snapshot is the video view after the last frame with the trails of
// the whole run, although the last tick resets the tracker.
TEST(BatchRun, SnapshotShowsTheTrails) {
    const std::string dir = testFolder();
    const std::string avi = writeSyntheticClip(dir, 40, 4);
    const CommandRun run =
        runBatchWords({"--batch", avi, "--log", dir + "/log.txt", "--snapshot", dir + "/snap.picture"});
    ASSERT_EQ(run.status, 0) << run.err;
    const cv::Mat png = cv::imread(dir + "/snap.picture", cv::IMREAD_COLOR);
    ASSERT_EQ(png.rows, 482);
    ASSERT_EQ(png.cols, 640);
    int coloured = 0;
    for (int r = 0; r < png.rows; ++r)
        for (int c = 0; c < png.cols; ++c) {
            const cv::Vec3b p = png.at<cv::Vec3b>(r, c);
            if (p[0] != p[1] || p[1] != p[2]) ++coloured;
        }
    EXPECT_GT(coloured, 100);
}

// Without --log the track log goes where the window puts it by default.
TEST(BatchRun, DefaultLogInTheHomeFolder) {
    const std::string dir = testFolder();
    const std::string avi = writeDiscClip(dir + "/disc.avi", 6, [](uint32_t) {
        return std::vector<Disc>{{420, 281}};
    });
    const std::string home = dir + "/home";
    std::filesystem::create_directories(home + "/Documents");
    setenv("HOME", home.c_str(), 1);
    const CommandRun run = runBatchWords({"--batch", avi});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> logs;
    for (const auto& e : std::filesystem::directory_iterator(home + "/Documents"))
        logs.push_back(e.path().filename().string());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].rfind("halvexs-", 0), 0u);
    EXPECT_NE(run.out.find(home + "/Documents/" + logs[0]), std::string::npos) << run.out;
}

}  // namespace halvex::test
