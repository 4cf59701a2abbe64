// Batch runs in analysis mode: options, outputs, determinism and accuracy
// on a small realistic clip scored against its truth.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include <opencv2/imgcodecs.hpp>

#include "score/track_set.h"
#include "score/tracking_scores.h"
#include "tests/analysis/spot_frames.h"
#include "tests/batch/batch_fixture.h"
#include "tests/support/tiff_writer.h"
#include "tools/realistic_clip.h"
#include "tools/realistic_clip_writer.h"
#include "tools/synthetic_clip.h"

namespace halvex {
namespace {

using test::readCsvRows;
using test::readFile;
using test::runBatchWords;
using test::testFolder;

// The x, y of CSV rows (readCsvRows of a run's or a truth's CSV), frame by
// frame.
template <typename Rows>
std::map<int, std::vector<std::pair<double, double>>> positionsByFrame(const Rows& rows) {
    std::map<int, std::vector<std::pair<double, double>>> out;
    for (const auto& r : rows)
        out[std::stoi(r.at("frame"))].emplace_back(std::stod(r.at("x")), std::stod(r.at("y")));
    return out;
}

// How many of `positions` lie within `reach` of (x, y).
size_t countWithin(const std::vector<std::pair<double, double>>& positions, double x, double y,
                   double reach) {
    size_t n = 0;
    for (const auto& [px, py] : positions) n += std::hypot(px - x, py - y) < reach;
    return n;
}

// A small clip of the dark kind: dark Gaussian spots on uneven light with
// noise, diffusing and partly swimming, coming and going, through MJPEG.
struct SmallClip {
    std::string clip, truth;
};

SmallClip writeSmallClip(const std::string& folder, bool bright = false, int quality = -1) {
    RealisticOptions o;
    o.width = 320;
    o.height = 240;
    o.frames = 60;
    o.particles = 40;
    o.sigma = 1.6;
    o.contrastLow = 20;
    o.contrastHigh = 34;
    o.noise = 4;
    o.bright = bright;
    o.diffusion = 0.5;
    o.directedFraction = 0.2;
    o.speed = 1.5;
    o.lifetime = 80;
    o.seed = 3;
    ClipOutputSettings out;
    out.codecGiven = true;
    out.encoder.codec = VideoCodec::Mjpeg;
    out.encoder.quality = quality;
    SmallClip c{folder + "/clip.avi", folder + "/truth.csv"};
    const Status written = writeRealisticClip(o, out, c.clip, c.truth);
    EXPECT_TRUE(written.ok()) << written.message();
    return c;
}

TEST(AnalysisOptions, BadValuesAreUsageErrors) {
    const std::vector<std::vector<std::string>> lines = {
        {"--mode", "analysis", "--search-range", "0"},
        {"--mode", "analysis", "--search-range", "-3"},
        {"--mode", "analysis", "--min-area", "-1"},
        {"--mode", "analysis", "--max-area", "-5"},
        {"--mode", "analysis", "--memory", "101"},
        {"--mode", "analysis", "--threshold", "-2"},
        {"--mode", "analysis", "--spot-sigma", "0"},
        {"--mode", "analysis", "--min-area", "9", "--max-area", "4"},
        {"--mode", "analysis", "--snapshot", "x.png"},
        {"--mode", "fast"},
        {"--predict"},  // analysis options need the mode
        {"--no-predict"},
        {"--memory", "3"},
        {"--threshold", "auto"},  // the window's threshold is a whole number
        {"--centre", "700,10"},   // beyond the window's picture
    };
    for (const auto& tail : lines) {
        std::vector<std::string> words = {"--batch", "/nonexistent/clip.avi"};
        words.insert(words.end(), tail.begin(), tail.end());
        const auto run = runBatchWords(words);
        std::string shown;
        for (const auto& w : tail) shown += w + " ";
        EXPECT_EQ(run.status, kBatchUsage) << shown;
        EXPECT_EQ(run.err.rfind("halvex: ", 0), 0u) << shown << run.err;
    }
}

TEST(AnalysisOptions, AnalysisValuesAreRead) {
    const ParsedBatchOptions p = parseBatchOptions(
        {"v.avi",        "--mode", "analysis",       "--threshold", "6.5",      "--min-area", "3",
         "--max-area",   "80",     "--search-range", "9.5",         "--memory", "0",          "--predict",
         "--spot-sigma", "1.3",    "--centre",       "900,700",     "--outer",  "2000"});
    ASSERT_EQ(p.error, "");
    const BatchOptions& o = p.options;
    EXPECT_TRUE(o.analysis);
    EXPECT_EQ(o.analysisThreshold, 6.5);
    EXPECT_EQ(o.minArea, 3u);
    EXPECT_EQ(o.maxArea, 80u);
    EXPECT_EQ(o.searchRange, 9.5);
    EXPECT_EQ(o.memory, 0u);
    EXPECT_EQ(o.predict, true);
    EXPECT_EQ(parseBatchOptions({"v.avi", "--mode", "analysis", "--no-predict"}).options.predict, false);
    EXPECT_EQ(o.spotSigma, 1.3);
    EXPECT_EQ(o.centreX, 900);
    EXPECT_EQ(o.outer, 2000u);
    EXPECT_FALSE(
        parseBatchOptions({"v.avi", "--mode", "analysis", "--threshold", "auto"}).options.analysisThreshold);
}

TEST(AnalysisRun, TracksTheClipAccuratelyInTheCsvFormat) {
    const std::string folder = testFolder();
    const SmallClip c = writeSmallClip(folder);
    const std::string csv = folder + "/out.csv", log = folder + "/out.log";
    const auto run = runBatchWords({"--batch", c.clip, "--mode", "analysis", "--csv", csv, "--log", log});
    ASSERT_EQ(run.status, 0) << run.err;
    // The summary names the automatic threshold and the measured spot size.
    EXPECT_NE(run.out.find("60 frames, 60 tracked frames"), std::string::npos) << run.out;
    EXPECT_TRUE(std::regex_search(run.out, std::regex("threshold [0-9.]+ \\(auto: [0-9.]+ x noise [0-9.]+\\)")))
        << run.out;
    EXPECT_NE(run.out.find("(measured)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("search range 7.0 px (auto)"), std::string::npos) << run.out;

    EXPECT_EQ(readFile(csv).substr(0, 40), "frame,time,track,colour,x,y,area,missed\n");
    const auto rows = readCsvRows(csv);
    ASSERT_GT(rows.size(), 1000u);
    const std::regex threeDecimals("-?[0-9]+\\.[0-9]{3}");
    for (const auto& r : rows) {
        ASSERT_EQ(r.at("colour"), "");
        ASSERT_EQ(r.at("missed"), "0");
        ASSERT_TRUE(std::regex_match(r.at("x"), threeDecimals)) << r.at("x");
        ASSERT_TRUE(std::regex_match(r.at("y"), threeDecimals)) << r.at("y");
    }
    EXPECT_EQ(rows[0].at("frame"), "0");
    // Frame 25 at 25 frames per second is one second in.
    for (const auto& r : rows)
        if (r.at("frame") == "25") {
            EXPECT_EQ(r.at("time"), "1.000");
        }

    TrackSet truth, result;
    const Status truthRead = readTrackCsv(c.truth, truth);
    ASSERT_TRUE(truthRead.ok()) << truthRead.message();
    const Status resultRead = readTrackCsv(csv, result);
    ASSERT_TRUE(resultRead.ok()) << resultRead.message();
    const TrackingScores s = scoreTracks(truth, result);
    EXPECT_GT(s.alpha, 0.88);
    EXPECT_GT(s.jaccardPoints, 0.88);
    EXPECT_LT(s.rmse, 0.56);

    // Every track has one log block with its rows' rounded positions.
    const auto blocks = test::logBlocks(readFile(log));
    size_t lines = 0;
    for (const auto& b : blocks) lines += b.size();
    EXPECT_EQ(lines, rows.size());
    const std::regex line("[0-9]{2}\t [0-9]{2}\t [0-9]{2}\t [0-9]{4}\t-?[0-9]{4,}\t -?[0-9]{4,}");
    for (const auto& b : blocks)
        for (const auto& l : b) ASSERT_TRUE(std::regex_match(l, line)) << l;
}

// MJPEG at a strong compression flattens the noise of the plain background
// but leaves its errors round the particles, where a second model spot fits
// them well. Judged against the background's noise, many particles were
// split in two; judged against what a spot's fit leaves, none is.
TEST(AnalysisRun, StrongCompressionSplitsNoParticleInTwo) {
    const std::string folder = testFolder();
    const SmallClip c = writeSmallClip(folder, false, 10);
    const std::string csv = folder + "/out.csv";
    const auto run =
        runBatchWords({"--batch", c.clip, "--mode", "analysis", "--csv", csv, "--log", folder + "/out.log"});
    ASSERT_EQ(run.status, 0) << run.err;
    auto result = positionsByFrame(readCsvRows(csv));
    size_t points = 0, found = 0, twice = 0;
    for (const auto& [frame, particles] : positionsByFrame(readCsvRows(c.truth)))
        for (const auto& [x, y] : particles) {
            const size_t near = countWithin(result[frame], x, y, 1.5);
            ++points;
            found += near > 0;
            twice += near > 1;
        }
    ASSERT_GT(points, 1500u);
    EXPECT_GT(double(found), 0.95 * double(points));
    EXPECT_LT(double(twice), 0.002 * double(points)) << twice << " of " << points << " particles found twice";
}

TEST(AnalysisRun, SameInputAndOptionsGiveTheSameBytes) {
    const std::string folder = testFolder();
    const SmallClip c = writeSmallClip(folder, true);
    std::string csvs[2], logs[2];
    for (int k = 0; k < 2; ++k) {
        const std::string csv = folder + "/out" + std::to_string(k) + ".csv";
        const std::string log = folder + "/log" + std::to_string(k) + ".txt";
        const auto run =
            runBatchWords({"--batch", c.clip, "--mode", "analysis", "--white", "--csv", csv, "--log", log});
        ASSERT_EQ(run.status, 0) << run.err;
        csvs[k] = readFile(csv);
        logs[k] = readFile(log);
    }
    EXPECT_GT(csvs[0].size(), 10000u);
    EXPECT_EQ(csvs[0], csvs[1]);
    EXPECT_EQ(logs[0], logs[1]);
}

TEST(AnalysisRun, NothingFoundEndsWithAHint) {
    const std::string folder = testFolder();
    const SmallClip c = writeSmallClip(folder);
    // Dark spots looked for as bright ones, above a threshold nothing reaches.
    const auto run = runBatchWords({"--batch", c.clip, "--mode", "analysis", "--white", "--threshold", "200",
                                    "--csv", folder + "/out.csv", "--log", folder + "/log.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("0 tracks"), std::string::npos) << run.out;
    const size_t hint = run.err.find("nothing found");
    ASSERT_NE(hint, std::string::npos) << run.err;
    const std::string tail = run.err.substr(hint);
    EXPECT_NE(tail.find("--threshold"), std::string::npos);
    EXPECT_NE(tail.find("--white"), std::string::npos);
    EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 1);
}

// Dark spots looked for as bright ones at the automatic threshold: the run
// finds noise, and says that the clear spots are dark. Looked for as dark,
// nothing is said.
TEST(AnalysisRun, SpotsOfTheOtherPolarityEndWithAHint) {
    const std::string folder = testFolder();
    const SmallClip c = writeSmallClip(folder);
    for (const bool white : {true, false}) {
        std::vector<std::string> words = {
            "--batch",           c.clip,  "--mode",           "analysis", "--csv",
            folder + "/out.csv", "--log", folder + "/log.txt"};
        if (white) words.push_back("--white");
        const auto run = runBatchWords(words);
        EXPECT_EQ(run.status, 0);
        const size_t hint = run.err.find("most clear spots in");
        if (!white) {
            EXPECT_EQ(hint, std::string::npos) << run.err;
            continue;
        }
        ASSERT_NE(hint, std::string::npos) << run.err;
        const std::string tail = run.err.substr(hint);
        EXPECT_NE(tail.find("darker than the background; if the particles are, leave out --white"),
                  std::string::npos)
            << tail;
        EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 1);
    }
}

// A picture crowded with wide spots is tracked all the same, and the run
// ends saying so; the sparse clip ends without that.
TEST(AnalysisRun, ACrowdedPictureEndsWithAHint) {
    const std::string folder = testFolder();
    RealisticOptions o;
    o.width = 320;
    o.height = 240;
    o.frames = 10;
    o.particles = 500;
    o.sigma = 3;
    o.contrastLow = 30;
    o.contrastHigh = 60;
    o.noise = 3;
    o.seed = 5;
    ClipOutputSettings out;
    const std::string crowded = folder + "/crowded.avi";
    const Status written = writeRealisticClip(o, out, crowded, folder + "/crowded.csv");
    ASSERT_TRUE(written.ok()) << written.message();
    const SmallClip sparse = writeSmallClip(folder);
    for (const std::string& clip : {crowded, sparse.clip}) {
        const auto run = runBatchWords({"--batch", clip, "--mode", "analysis", "--csv", folder + "/out.csv",
                                        "--log", folder + "/log.txt"});
        EXPECT_EQ(run.status, 0) << run.err;
        const size_t hint = run.err.find("particles crowd the picture in " + clip);
        if (clip != crowded) {
            EXPECT_EQ(hint, std::string::npos) << run.err;
            continue;
        }
        ASSERT_NE(hint, std::string::npos) << run.err;
        const std::string tail = run.err.substr(hint);
        EXPECT_NE(tail.find("a lower --threshold may find more"), std::string::npos) << tail;
        EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 1);
    }
}

// The classic clip has no noise: its lighting, rounded to whole grey
// levels, shows faint bands, and a threshold set from the noise alone (a
// quarter of a level) found hundreds of particles in them a frame. The
// automatic threshold stays above the rounding, and the clip's few
// particles are what the run finds.
TEST(AnalysisRun, ANoiselessClipGivesItsParticlesOnly) {
    const std::string folder = testFolder();
    ClipOptions options;
    options.frames = 40;
    const Status written = writeClip(options, folder + "/classic.avi", folder + "/truth.csv");
    ASSERT_TRUE(written.ok()) << written.message();
    const std::string csv = folder + "/out.csv";
    const auto run = runBatchWords({"--batch", folder + "/classic.avi", "--mode", "analysis", "--csv", csv,
                                    "--log", folder + "/log.txt"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("(auto: at least 2 grey levels;"), std::string::npos) << run.out;
    const size_t truthRows = readCsvRows(folder + "/truth.csv").size();
    const size_t rows = readCsvRows(csv).size();
    EXPECT_GE(rows, truthRows * 9 / 10);
    EXPECT_LE(rows, truthRows * 11 / 10);
}

// A 16-bit recording of faint particles beside one very bright patch (a
// cell, a clump of dye): squeezed into 8 bits between the first frame's
// 0.1 % and 99.9 % levels, as the window shows it, a particle of 60 counts is
// less than a grey level high and the run would find none. Analysis reads
// the recording's own levels.
TEST(AnalysisRun, SixteenBitRecordingsAreMeasuredInTheirOwnLevels) {
    const std::string folder = testFolder();
    testing::Scene scene;
    scene.width = 240;
    scene.height = 160;
    scene.level = 1000;
    scene.slope = 2;
    scene.noise = 8;
    scene.bright = true;
    scene.wide = true;
    std::vector<testing::TestSpot> particles;
    for (int i = 0; i < 12; ++i)
        particles.push_back({18.3 + 25.0 * (i % 4), 20.6 + 30.0 * (i / 4), 1.5, 60.0 + 5 * (i % 3)});
    std::vector<testing::TestSpot> spots = particles;
    const testing::TestSpot patch{170, 80, 5, 30000};
    spots.push_back(patch);
    constexpr int kFrames = 12;
    // The same frames as a 16-bit TIFF stack and as lossless 16-bit video.
    std::vector<test::TiffPage> pages;
    std::vector<uint8_t> raw;
    for (int k = 0; k < kFrames; ++k) {
        scene.seed = uint64_t(k + 1);
        const cv::Mat frame = testing::renderSpots(scene, spots);
        pages.push_back(test::tiffPage(
            uint32_t(frame.cols), uint32_t(frame.rows), 16, 1,
            [&](uint32_t x, uint32_t y, uint16_t) { return frame.at<uint16_t>(int(y), int(x)); }));
        for (int r = 0; r < frame.rows; ++r)
            for (int c = 0; c < frame.cols; ++c) {
                raw.push_back(uint8_t(frame.at<uint16_t>(r, c) & 0xff));
                raw.push_back(uint8_t(frame.at<uint16_t>(r, c) >> 8));
            }
    }
    const std::string stack = folder + "/wide.tif", video = folder + "/wide.mkv",
                      rawPath = folder + "/wide.raw";
    ASSERT_TRUE(test::writeTiff(stack, pages));
    std::ofstream(rawPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(raw.data()), std::streamsize(raw.size()));
    const std::string encode =
        "ffmpeg -loglevel error -y -f rawvideo -pix_fmt gray16le -s 240x160 -r 25 -i '" + rawPath +
        "' -c:v ffv1 '" + video + "'";
    ASSERT_EQ(std::system(encode.c_str()), 0) << "the ffmpeg tool is part of the installed packages";
    for (const std::string& input : {stack, video}) {
        SCOPED_TRACE(input);
        const std::string csv = folder + "/out.csv";
        const auto run = runBatchWords({"--batch", input, "--mode", "analysis", "--white", "--fps", "25",
                                        "--csv", csv, "--log", folder + "/log.txt"});
        ASSERT_EQ(run.status, 0) << run.err;
        size_t onParticles = 0, elsewhere = 0;
        for (const auto& r : readCsvRows(csv)) {
            const double x = std::stod(r.at("x")), y = std::stod(r.at("y"));
            bool near = false;
            for (const auto& p : particles) near = near || std::hypot(x - p.x, y - p.y) < 0.5;
            // The patch is a bright spot too, and may be found as one.
            if (!near && std::hypot(x - patch.x, y - patch.y) < 1) continue;
            ++(near ? onParticles : elsewhere);
        }
        EXPECT_GE(onParticles, particles.size() * kFrames * 9 / 10) << run.out;
        EXPECT_LE(elsewhere, size_t(kFrames / 2)) << run.out;
    }
}

// Acquisition software often writes a blank picture or two before the
// camera delivers (all zero). A 16-bit stack is stretched to 8 bits from its
// first picture for showing, and a flat one gives no stretch: the window
// refuses such a stack, but the analysis measures the levels themselves
// and passes over the blank pictures as it does in any recording.
TEST(AnalysisRun, ABlankFirstPictureDoesNotStopASixteenBitRecording) {
    const std::string folder = testFolder();
    testing::Scene scene;
    scene.width = 160;
    scene.height = 120;
    scene.level = 900;
    scene.noise = 6;
    scene.bright = true;
    scene.wide = true;
    const std::vector<testing::TestSpot> particles = {
        {30.4, 30.7, 1.5, 80}, {90.2, 40.3, 1.5, 90}, {60.6, 90.1, 1.5, 70}, {130.3, 80.8, 1.5, 85}};
    constexpr int kBlank = 2, kFrames = 10;
    std::vector<cv::Mat> frames(kBlank, cv::Mat(scene.height, scene.width, CV_16UC1, cv::Scalar(0)));
    for (int k = 0; k < kFrames; ++k) {
        scene.seed = uint64_t(k + 1);
        frames.push_back(testing::renderSpots(scene, particles));
    }
    std::vector<test::TiffPage> pages;
    const std::string pictures = folder + "/pictures";
    std::filesystem::create_directories(pictures);
    for (size_t k = 0; k < frames.size(); ++k) {
        const cv::Mat& f = frames[k];
        pages.push_back(
            test::tiffPage(uint32_t(f.cols), uint32_t(f.rows), 16, 1,
                           [&](uint32_t x, uint32_t y, uint16_t) { return f.at<uint16_t>(int(y), int(x)); }));
        char name[32];
        std::snprintf(name, sizeof name, "/img%05zu.png", k);
        ASSERT_TRUE(cv::imwrite(pictures + name, f));
    }
    const std::string stack = folder + "/blank-first.tif";
    ASSERT_TRUE(test::writeTiff(stack, pages));
    for (const std::string& input : {stack, pictures}) {
        SCOPED_TRACE(input);
        const std::string csv = folder + "/out.csv";
        const auto window = runBatchWords({"--batch", input, "--csv", csv, "--log", folder + "/log.txt"});
        EXPECT_EQ(window.status, 1);
        EXPECT_NE(window.err.find("the first picture is flat"), std::string::npos) << window.err;

        const auto run = runBatchWords(
            {"--batch", input, "--mode", "analysis", "--white", "--csv", csv, "--log", folder + "/log.txt"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find("measured in their own levels"), std::string::npos) << run.err;
        const auto byFrame = positionsByFrame(readCsvRows(csv));
        for (int k = 0; k < kBlank; ++k) EXPECT_EQ(byFrame.count(k), 0u) << "blank frame " << k;
        for (int k = kBlank; k < kBlank + kFrames; ++k) {
            SCOPED_TRACE(k);
            const auto found = byFrame.find(k);
            ASSERT_NE(found, byFrame.end());
            for (const auto& p : particles) EXPECT_EQ(countWithin(found->second, p.x, p.y, 0.3), 1u);
        }
    }
}

// A stack that states its frame interval and pixel size (as ImageJ
// writes them): the analysis's times, MSD lags and lengths in micrometres
// follow them without any option, and --fps and --pixel-size still win.
TEST(AnalysisRun, AStacksStatedIntervalAndPixelSizeTimeAndScaleItsFigures) {
    const std::string folder = testFolder();
    testing::Scene scene;
    scene.level = 900;
    scene.noise = 5;
    scene.bright = true;
    scene.wide = true;
    constexpr int kFrames = 12;
    std::vector<test::TiffPage> pages;
    for (int k = 0; k < kFrames; ++k) {
        scene.seed = uint64_t(k + 1);
        const cv::Mat f = testing::renderSpots(
            scene,
            {{30.3 + 0.8 * k, 30.6, 1.5, 90}, {60.7, 80.2 - 0.6 * k, 1.5, 80}, {120.4, 50.5, 1.5, 85}});
        pages.push_back(
            test::tiffPage(uint32_t(f.cols), uint32_t(f.rows), 16, 1,
                           [&](uint32_t x, uint32_t y, uint16_t) { return f.at<uint16_t>(int(y), int(x)); }));
    }
    pages.front().description = "ImageJ=1.54f\nimages=12\nframes=12\nunit=micron\nfinterval=0.25\n";
    pages.front().xResolution = 4;  // 0.25 um a pixel
    const std::string stack = folder + "/stated.tif";
    ASSERT_TRUE(test::writeTiff(stack, pages));

    struct Case {
        std::vector<std::string> options;
        double seconds, microns;  // per frame, per pixel
    };
    const Case cases[] = {{{}, 0.25, 0.25}, {{"--fps", "2", "--pixel-size", "0.5"}, 0.5, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.size());
        const std::string csv = folder + "/out.csv", msd = folder + "/msd.csv";
        std::vector<std::string> words = {
            "--batch",           stack,   "--mode", "analysis",     "--white", "--csv", csv, "--log",
            folder + "/log.txt", "--msd", msd,      "--min-length", "5"};
        words.insert(words.end(), c.options.begin(), c.options.end());
        const auto run = runBatchWords(words);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find("frame interval 0.25 s, pixel size 0.25 um (as the file states)"),
                  std::string::npos)
            << run.err;
        const auto rows = readCsvRows(csv);
        ASSERT_EQ(rows.size(), size_t(3 * kFrames));
        for (const auto& r : rows)
            EXPECT_NEAR(std::stod(r.at("time")), c.seconds * std::stoi(r.at("frame")), 1e-3) << r.at("frame");
        const auto lags = readCsvRows(msd);
        ASSERT_FALSE(lags.empty());
        for (const auto& l : lags) {
            EXPECT_NEAR(std::stod(l.at("lag_s")), c.seconds * std::stoi(l.at("lag_frames")), 1e-9);
            EXPECT_NEAR(std::stod(l.at("msd_um2")), std::stod(l.at("msd_px2")) * c.microns * c.microns,
                        1e-6 * std::stod(l.at("msd_px2")));
        }
        EXPECT_EQ(run.out.find("states no frame rate"), std::string::npos) << run.out;
    }
    // The same stack stating nothing: its figures per second are per frame,
    // and the MSD's line says so, unless --fps gives the rate.
    pages.front().description.clear();
    pages.front().xResolution = 0;
    const std::string plain = folder + "/plain.tif";
    ASSERT_TRUE(test::writeTiff(plain, pages));
    for (const bool rate : {false, true}) {
        std::vector<std::string> words = {"--batch",
                                          plain,
                                          "--mode",
                                          "analysis",
                                          "--white",
                                          "--csv",
                                          folder + "/out.csv",
                                          "--log",
                                          folder + "/log.txt",
                                          "--msd",
                                          folder + "/msd.csv",
                                          "--min-length",
                                          "5"};
        if (rate) words.insert(words.end(), {"--fps", "4"});
        const auto run = runBatchWords(words);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.find("(the input states no frame rate: a second is a frame; --fps sets it)") !=
                      std::string::npos,
                  !rate)
            << run.out;
    }
}

// A camera's stuck pixels: hot and dead ones, the same pixels in every
// frame. Left in, they are particles that never move and lasting maxima
// that the automatic threshold takes for faint particles; mended, the run
// finds in the frames what it finds in the same frames without them.
TEST(AnalysisRun, StuckPixelsAreMendedNotTracked) {
    const std::string folder = testFolder();
    constexpr int kFrames = 30;
    std::vector<cv::Point> stuck;
    for (int i = 0; i < 24; ++i) stuck.emplace_back(12 + 9 * i, i % 2 == 0 ? 8 : 150);
    std::vector<test::TiffPage> clean, withStuck;
    for (int k = 0; k < kFrames; ++k) {
        testing::Scene scene;
        scene.width = 240;
        scene.height = 160;
        scene.noise = 3;
        scene.seed = uint64_t(k + 1);
        std::vector<testing::TestSpot> spots;
        for (int i = 0; i < 20; ++i)
            spots.push_back(
                {15.0 + 42.0 * (i % 5) + 0.5 * k, 35.0 + 28.0 * (i / 5) + 0.3 * k, 1.6, 18.0 + 2 * (i % 6)});
        const cv::Mat frame = testing::renderSpots(scene, spots);
        cv::Mat stuckFrame = frame.clone();
        for (size_t i = 0; i < stuck.size(); ++i) {
            uint8_t& level = stuckFrame.at<uint8_t>(stuck[i]);
            level = i % 3 == 0 ? uint8_t(255) : uint8_t(std::max(0, level - 40 - 4 * int(i)));
        }
        auto page = [](const cv::Mat& m) {
            return test::tiffPage(
                uint32_t(m.cols), uint32_t(m.rows), 8, 1,
                [&](uint32_t x, uint32_t y, uint16_t) { return m.at<uint8_t>(int(y), int(x)); });
        };
        clean.push_back(page(frame));
        withStuck.push_back(page(stuckFrame));
    }
    ASSERT_TRUE(test::writeTiff(folder + "/clean.tif", clean));
    ASSERT_TRUE(test::writeTiff(folder + "/stuck.tif", withStuck));
    std::vector<std::map<std::string, std::string>> rows[2];
    std::string summaries[2];
    for (int i = 0; i < 2; ++i) {
        const std::string input = folder + (i == 0 ? "/clean.tif" : "/stuck.tif");
        const std::string csv = folder + "/out" + std::to_string(i) + ".csv";
        const auto run = runBatchWords({"--batch", input, "--mode", "analysis", "--fps", "25", "--csv", csv,
                                        "--log", folder + "/log.txt"});
        ASSERT_EQ(run.status, 0) << run.err;
        summaries[i] = run.out;
        rows[i] = readCsvRows(csv);
    }
    EXPECT_EQ(summaries[0].find("stuck"), std::string::npos) << summaries[0];
    EXPECT_NE(summaries[1].find("; 24 stuck pixels mended"), std::string::npos) << summaries[1];
    // The same threshold, and no spot on a stuck pixel.
    const std::regex threshold("threshold [0-9.]+");
    std::smatch t0, t1;
    ASSERT_TRUE(std::regex_search(summaries[0], t0, threshold));
    ASSERT_TRUE(std::regex_search(summaries[1], t1, threshold));
    EXPECT_EQ(t0.str(), t1.str());
    for (const auto& r : rows[1]) {
        const double x = std::stod(r.at("x")), y = std::stod(r.at("y"));
        for (const cv::Point& p : stuck) ASSERT_GT(std::hypot(x - p.x, y - p.y), 2.0) << x << ", " << y;
    }
    EXPECT_EQ(rows[1].size(), rows[0].size());
}

// A camera whose gain falls to half over the recording (or a lamp that
// fades): the particles' contrast and the noise fall together. The
// automatic threshold follows the noise down and finds the particles to
// the end; a given threshold stays as given, and finds fewer.
TEST(AnalysisRun, TheAutomaticThresholdFollowsTheNoiseOfALosslessRecording) {
    const std::string folder = testFolder();
    constexpr int kFrames = 200;
    std::vector<std::vector<testing::TestSpot>> truth;
    std::vector<test::TiffPage> pages;
    for (int k = 0; k < kFrames; ++k) {
        const double gain = 1.0 - 0.5 * k / (kFrames - 1);
        testing::Scene scene;
        scene.width = 240;
        scene.height = 160;
        scene.level = 40 * gain;
        scene.slope = 0;
        scene.noise = 5 * gain;
        scene.bright = true;
        scene.seed = uint64_t(k + 1);
        std::vector<testing::TestSpot> spots;
        for (int i = 0; i < 24; ++i)
            spots.push_back({20.0 + 33.0 * (i % 6) + 0.2 * k, 20.0 + 35.0 * (i / 6) + 0.1 * k, 1.3,
                             (18.0 + 2 * (i % 5)) * gain});
        const cv::Mat frame = testing::renderSpots(scene, spots);
        pages.push_back(test::tiffPage(
            uint32_t(frame.cols), uint32_t(frame.rows), 8, 1,
            [&](uint32_t x, uint32_t y, uint16_t) { return frame.at<uint8_t>(int(y), int(x)); }));
        truth.push_back(spots);
    }
    ASSERT_TRUE(test::writeTiff(folder + "/fading.tif", pages));
    // Of the last 20 frames' particles, the share with a spot within 1 px.
    auto lateShare = [&](const std::string& csv) {
        size_t found = 0, all = 0;
        auto result = positionsByFrame(readCsvRows(csv));
        for (int k = kFrames - 20; k < kFrames; ++k)
            for (const auto& p : truth[size_t(k)]) {
                ++all;
                found += countWithin(result[k], p.x, p.y, 1) > 0;
            }
        return double(found) / double(all);
    };
    const std::string csv = folder + "/out.csv";
    const auto run = runBatchWords({"--batch", folder + "/fading.tif", "--mode", "analysis", "--white",
                                    "--csv", csv, "--log", folder + "/log.txt"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("; threshold followed the noise ("), std::string::npos) << run.out;
    EXPECT_GT(lateShare(csv), 0.95) << run.out;
    // The same threshold given: it stays, and the faded particles fall below it.
    std::smatch chosen;
    ASSERT_TRUE(std::regex_search(run.out, chosen, std::regex("threshold ([0-9.]+)")));
    const auto given =
        runBatchWords({"--batch", folder + "/fading.tif", "--mode", "analysis", "--white", "--threshold",
                       chosen[1].str(), "--csv", csv, "--log", folder + "/log.txt"});
    ASSERT_EQ(given.status, 0) << given.err;
    EXPECT_EQ(given.out.find("followed"), std::string::npos) << given.out;
    EXPECT_LT(lateShare(csv), 0.85) << given.out;
}

// A recording that starts before the sample shows: uniform frames (a
// closed shutter, a saturated flash) or a few seconds of dark camera noise.
// Their noise must not set the threshold; the calibration takes the frames
// that show the sample, and the run finds what it finds without them.
TEST(AnalysisRun, FramesBeforeTheSampleShowsDoNotSetTheThreshold) {
    const std::string folder = testFolder();
    RealisticOptions o;
    o.width = 320;
    o.height = 240;
    o.frames = 30;
    o.particles = 60;
    o.contrastLow = 24;
    o.contrastHigh = 34;
    o.seed = 9;
    RealisticClip clip(o);
    std::vector<cv::Mat> frames;
    for (uint32_t k = 0; k < o.frames; ++k) frames.push_back(clip.renderMat(k));
    struct Run {
        std::string calibration;
        std::vector<std::map<std::string, std::string>> rows;
    };
    auto track = [&](const std::vector<cv::Mat>& lead, const std::string& name, bool sizeGiven) {
        // Through MJPEG, as a camera's software often writes: the same
        // frame always gives the same bytes.
        const std::string raw = folder + "/" + name + ".raw", stack = folder + "/" + name + ".avi";
        const std::string csv = folder + "/" + name + ".csv";
        {
            std::ofstream out(raw, std::ios::binary);
            auto write = [&](const cv::Mat& m) {
                out.write(reinterpret_cast<const char*>(m.data), std::streamsize(m.total()));
            };
            std::for_each(lead.begin(), lead.end(), write);
            std::for_each(frames.begin(), frames.end(), write);
        }
        const std::string encode = "ffmpeg -loglevel error -y -f rawvideo -pix_fmt gray -s " +
                                   std::to_string(o.width) + "x" + std::to_string(o.height) + " -r 25 -i '" +
                                   raw + "' -c:v mjpeg -q:v 3 '" + stack + "'";
        EXPECT_EQ(std::system(encode.c_str()), 0) << "the ffmpeg tool is part of the installed packages";
        std::vector<std::string> words = {
            "--batch", stack,   "--mode", "analysis", "--fps",
            "25",      "--csv", csv,      "--log",    folder + "/" + name + ".txt"};
        if (sizeGiven) words.insert(words.end(), {"--spot-sigma", "1.6"});
        const auto run = runBatchWords(words);
        EXPECT_EQ(run.status, 0) << run.err;
        const size_t at = run.out.find("threshold");
        const size_t end = run.out.find(", search range");
        EXPECT_NE(at, std::string::npos) << run.out;
        return Run{at == std::string::npos ? "" : run.out.substr(at, end - at), readCsvRows(csv)};
    };
    const Run plains[2] = {track({}, "plain", false), track({}, "plain-given", true)};
    ASSERT_NE(plains[0].calibration.find("(measured)"), std::string::npos) << plains[0].calibration;
    ASSERT_GT(plains[0].rows.size(), 1000u);

    const cv::Mat black(o.height, o.width, CV_8UC1, cv::Scalar(0)),
        white(o.height, o.width, CV_8UC1, cv::Scalar(255));
    // Dark camera noise, lamp off: a few levels above black.
    std::vector<cv::Mat> dark;
    cv::RNG rng(5);
    for (int k = 0; k < 23; ++k) {
        cv::Mat m(o.height, o.width, CV_8UC1);
        rng.fill(m, cv::RNG::UNIFORM, 10, 22);
        dark.push_back(m);
    }
    const struct {
        const char* name;
        std::vector<cv::Mat> lead;
        bool sizeGiven;
    } cases[] = {
        {"black", {black, black, black}, false},
        {"flash", {white, black, white, white, white, white, white}, false},
        // Not a whole number of calibration rounds: the round where the
        // sample first shows still holds dark frames.
        {"dark", dark, false},
        // Spots found at a given size in the noise must not pass for the
        // sample.
        {"dark, size given", dark, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Run& plain = plains[c.sizeGiven];
        const Run led = track(c.lead, c.sizeGiven ? "dark-given" : c.name, c.sizeGiven);
        const bool flat = c.lead.size() != dark.size();
        if (flat) {
            EXPECT_EQ(led.calibration, plain.calibration);
        } else {
            // Calibrated on other frames of the sample, the settings differ
            // in their last digits.
            const double threshold = std::stod(led.calibration.substr(10));
            EXPECT_NEAR(threshold, std::stod(plain.calibration.substr(10)), 0.1) << led.calibration;
        }
        const size_t shift = c.lead.size();
        std::vector<std::string> expected, got;
        for (const auto& r : plain.rows)
            expected.push_back(std::to_string(std::stoul(r.at("frame")) + shift) + " " + r.at("x") + " " +
                               r.at("y"));
        for (const auto& r : led.rows) got.push_back(r.at("frame") + " " + r.at("x") + " " + r.at("y"));
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        if (flat) {
            EXPECT_EQ(got, expected);
            continue;
        }
        // So may the positions. Every particle is still found where it was
        // without the dark frames, give or take a twentieth of a pixel, and
        // the noise shows a false spot or two.
        auto byFrame = positionsByFrame(led.rows);
        size_t missing = 0;
        for (const auto& r : plain.rows)
            missing += countWithin(byFrame[std::stoi(r.at("frame")) + int(shift)], std::stod(r.at("x")),
                                   std::stod(r.at("y")), 0.05) == 0;
        EXPECT_LE(missing, plain.rows.size() / 100);
        EXPECT_LE(led.rows.size(), plain.rows.size() + plain.rows.size() / 100);
    }
}

TEST(AnalysisRun, AnUnreadableFileIsReported) {
    const std::string folder = testFolder();
    const auto run = runBatchWords(
        {"--batch", folder + "/missing.avi", "--mode", "analysis", "--log", folder + "/log.txt"});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("halvex: "), std::string::npos);
}

}  // namespace
}  // namespace halvex
