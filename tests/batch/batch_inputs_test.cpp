// Batch runs on inputs other than AVI files. Each format carries the same
// synthetic clip, at 640 x 480 or scaled up; the CSV's positions, in the
// input's own pixels, must score against the clip's truth (mapped into those
// pixels) as well as the AVI of the same clip does at 640 x 480.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "batch/source_geometry.h"
#include "score/track_set.h"
#include "score/tracking_scores.h"
#include "tests/batch/batch_fixture.h"
#include "tests/support/tiff_writer.h"

namespace halvex::test {
namespace {

constexpr uint32_t kFrames = 60;

// A folder of this test process alone: other checkouts of the project may
// run the same test at the same time, and the shared testFolder() names its
// folder by the test alone.
std::string ownFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) /
                                      ("batch-inputs-" + std::to_string(::getpid()) + "-" + info->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

// The clip's pictures at width x height (bicubic when scaled), top row first.
std::vector<cv::Mat> pictures(const SyntheticClip& clip, int width, int height) {
    std::vector<cv::Mat> out;
    for (uint32_t k = 0; k < clip.options().frames; ++k) {
        cv::Mat grey(480, 640, CV_8UC1);
        clip.render(k, grey.data);
        if (width != 640 || height != 480)
            cv::resize(grey, grey, cv::Size(width, height), 0, 0, cv::INTER_CUBIC);
        out.push_back(grey);
    }
    return out;
}

std::string pngFolder(const std::string& dir, const std::vector<cv::Mat>& frames) {
    std::filesystem::create_directories(dir);
    for (size_t k = 0; k < frames.size(); ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "/f%04zu.png", k);
        EXPECT_TRUE(cv::imwrite(dir + name, frames[k]));
    }
    return dir;
}

std::string tiffStack(const std::string& path, const std::vector<cv::Mat>& frames, bool wide) {
    std::vector<TiffPage> pages;
    for (const cv::Mat& f : frames) {
        // 16 bits: greys spread over 700..26200, as a camera's counts might be.
        pages.push_back(tiffPage(uint32_t(f.cols), uint32_t(f.rows), wide ? 16 : 8, 1,
                                 [&](uint32_t x, uint32_t y, uint16_t) {
                                     const int v = f.at<uint8_t>(int(y), int(x));
                                     return wide ? 700 + 100 * v : v;
                                 }));
    }
    EXPECT_TRUE(writeTiff(path, pages, false));
    return path;
}

std::string encoded(const std::string& folder, const std::string& out, const std::string& codec) {
    const std::string cmd =
        "ffmpeg -loglevel error -y -framerate 25 -i '" + folder + "/f%04d.png' " + codec + " '" + out + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "the ffmpeg tool is part of the installed packages";
    return out;
}

// The truth in the pixels of an input of width x height.
TrackSet truthIn(const std::string& truthCsv, int width, int height) {
    TrackSet truth;
    const Status truthRead = readTrackCsv(truthCsv, truth);
    EXPECT_TRUE(truthRead.ok()) << truthRead.message();
    for (auto& track : truth.tracks)
        for (ScorePoint& p : track) {
            p.x = (p.x + 0.5) * width / 640.0 - 0.5;
            p.y = (p.y + 0.5) * height / 480.0 - 0.5;
        }
    return truth;
}

// Mean offset of the result points from the nearest truth point of the same
// frame within `gate`: a mapping back to the input's pixels that is off by
// some fraction of a pixel shows here even where the spread hides it.
cv::Point2d meanOffset(const TrackSet& truth, const TrackSet& result, double gate) {
    double dx = 0, dy = 0;
    int n = 0;
    for (const auto& track : result.tracks)
        for (const ScorePoint& r : track) {
            const ScorePoint* best = nullptr;
            double bestD = gate * gate;
            for (const auto& t : truth.tracks)
                for (const ScorePoint& p : t) {
                    const double d = (p.x - r.x) * (p.x - r.x) + (p.y - r.y) * (p.y - r.y);
                    if (p.frame == r.frame && d < bestD) {
                        bestD = d;
                        best = &p;
                    }
                }
            if (!best) continue;
            dx += r.x - best->x;
            dy += r.y - best->y;
            ++n;
        }
    return n ? cv::Point2d(dx / n, dy / n) : cv::Point2d(1e9, 1e9);
}

TEST(BatchInputs, PositionsMatchTheTruthInTheInputsOwnPixels) {
    const std::string dir = ownFolder();
    ClipOptions options;
    options.frames = kFrames;
    options.particles = 6;
    const Status clipWritten = writeClip(options, dir + "/clip.avi", dir + "/truth.csv");
    ASSERT_TRUE(clipWritten.ok()) << clipWritten.message();
    const SyntheticClip clip(options);
    const auto small = pictures(clip, 640, 480);
    const auto big = pictures(clip, 1280, 960);
    const std::string frames640 = pngFolder(dir + "/png", small);
    const std::string frames1280 = pngFolder(dir + "/png1280", big);

    struct Case {
        const char* name;
        std::function<std::string()> make;
        int width, height;
        std::vector<std::string> extra;  // options after the input
        const char* rateLine;
    };
    const std::vector<Case> cases = {
        {"AVI (reference)", [&] { return dir + "/clip.avi"; }, 640, 480, {}, "FPS = 25.00"},
        {"MP4 H.264",
         [&] { return encoded(frames640, dir + "/clip.mp4", "-c:v libx264 -pix_fmt yuv420p -crf 12"); },
         640,
         480,
         {},
         "FPS = 25.00"},
        {"MKV MPEG-4",
         [&] { return encoded(frames640, dir + "/clip.mkv", "-c:v mpeg4 -q:v 2"); },
         640,
         480,
         {},
         "FPS = 25.00"},
        {"MOV 1280 x 960",
         [&] { return encoded(frames1280, dir + "/big.mov", "-c:v mpeg4 -q:v 2"); },
         1280,
         960,
         {},
         "FPS = 25.00"},
        {"TIFF 8-bit",
         [&] { return tiffStack(dir + "/stack8.tif", small, false); },
         640,
         480,
         {},
         "FPS = unknown (1.00 assumed)"},
        {"TIFF 16-bit 1280 x 960",
         [&] { return tiffStack(dir + "/stack16.tif", big, true); },
         1280,
         960,
         {"--fps", "25"},
         "FPS = 25.00"},
        {"PNG folder", [&] { return frames640; }, 640, 480, {"--fps", "12.5"}, "FPS = 12.50"},
    };
    double referenceJaccard = 0, referenceRmse = 0;
    cv::Point2d referenceOffset;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = c.make();
        const std::string csv = dir + "/out.csv";
        std::vector<std::string> words = {"--batch", input, "--log", dir + "/log.txt", "--csv", csv};
        words.insert(words.end(), c.extra.begin(), c.extra.end());
        const CommandRun run = runBatchWords(words);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find(c.rateLine), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Total Video Frames = 60, "), std::string::npos) << run.err;

        TrackSet result;
        const Status resultRead = readTrackCsv(csv, result);
        ASSERT_TRUE(resultRead.ok()) << resultRead.message();
        const double scale = c.width / 640.0;
        ScoreOptions so;
        so.gate = kScoreGate * scale;
        const TrackSet truth = truthIn(dir + "/truth.csv", c.width, c.height);
        const TrackingScores s = scoreTracks(truth, result, so);
        if (referenceJaccard == 0) {
            referenceJaccard = s.jaccardPoints;
            referenceRmse = s.rmse;
            ASSERT_GT(referenceJaccard, 0.4);
        }
        EXPECT_GE(s.jaccardPoints, referenceJaccard - 0.1) << s.jaccardPoints;
        EXPECT_LE(s.rmse, (referenceRmse + 0.5) * scale) << s.rmse;
        // The window's tracker has an offset of its own (about 0.4 px right
        // and down at 640 x 480); mapped back it must scale with the input.
        const cv::Point2d offset = meanOffset(truth, result, so.gate);
        if (c.name == cases.front().name) referenceOffset = offset;
        EXPECT_LT(std::abs(offset.x - referenceOffset.x * scale), 0.15 * scale) << offset;
        EXPECT_LT(std::abs(offset.y - referenceOffset.y * scale), 0.15 * scale) << offset;

        // Times follow the rate: frame 1 at 1/25 s, 1/12.5 s or 1 s.
        const auto rows = readCsvRows(csv);
        ASSERT_FALSE(rows.empty());
        const std::string& time = rows.front().at("time");
        EXPECT_EQ(rows.front().at("frame"), "1");
        const char* want =
            c.extra.empty()
                ? (std::string(c.rateLine).find("unknown") != std::string::npos ? "1.000" : "0.040")
                : (c.extra[1] == "25" ? "0.040" : "0.080");
        EXPECT_EQ(time, want);
        // Whole pixels exactly where the picture holds the input one for one.
        const bool decimals = rows.front().at("x").find('.') != std::string::npos;
        EXPECT_EQ(decimals, c.width != 640);
        std::filesystem::remove(dir + "/log.txt");
    }
    std::filesystem::remove_all(dir);
}

// A frame that cannot be decoded is reported by number and skipped: the run
// goes on, tracks the frames around it and writes nothing for it.
TEST(BatchInputs, UndecodableFramesAreReportedAndSkipped) {
    const std::string dir = ownFolder();
    ClipOptions options;
    options.frames = 12;
    const SyntheticClip clip(options);
    const std::string folder = pngFolder(dir + "/png", pictures(clip, 640, 480));
    std::filesystem::resize_file(folder + "/f0005.png", 300);
    const std::string csv = dir + "/out.csv";
    const CommandRun run = runBatchWords({"--batch", folder, "--log", dir + "/log.txt", "--csv", csv});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("halvex: frame 5 (" + folder + "/f0005.png) cannot be decoded; skipped\n"),
              std::string::npos)
        << run.err;
    const auto rows = readCsvRows(csv);
    ASSERT_FALSE(rows.empty());
    bool later = false;
    for (const auto& row : rows) {
        EXPECT_NE(row.at("frame"), "5");
        later = later || std::stoi(row.at("frame")) > 5;
    }
    EXPECT_TRUE(later);
    std::filesystem::remove_all(dir);
}

// The rule that maps the 640 x 480 picture back to the input's pixels, for
// each way a frame is placed there.
TEST(SourceGeometry, MapsPicturePointsBackAsTheFrameWasPlaced) {
    struct Case {
        const char* name;
        SourceGeometry g;
        uint32_t x, imageRow;
        double sx, sy;
        bool exact;
    };
    const Case cases[] = {
        {"640 x 480 AVI: the picture itself", aviGeometry(640, 480), 10, 479, 10, 0, true},
        {"640 x 480 AVI, bottom row", aviGeometry(640, 480), 639, 0, 639, 479, true},
        {"640 x 300 AVI placed as it is", aviGeometry(640, 300), 7, 299, 7, 0, true},
        {"320 x 240 AVI in 2 x 2 blocks: left half of pixel (5, 7)", aviGeometry(320, 240), 10, 465, 4.75,
         6.75, false},
        {"320 x 240 AVI in 2 x 2 blocks: right half", aviGeometry(320, 240), 11, 464, 5.25, 7.25, false},
        {"top-down 640 x 480 AVI, scaled (1:1)", aviGeometry(640, -480), 10, 479, 10, 0, false},
        {"1280 x 960 input: top-left pixel", frameSourceGeometry(1280, 960), 0, 479, 0.5, 0.5, false},
        {"1280 x 960 input: bottom-right pixel", frameSourceGeometry(1280, 960), 639, 0, 1278.5, 958.5,
         false},
        {"320 x 240 input, scaled", frameSourceGeometry(320, 240), 1, 478, 0.25, 0.25, false},
        {"640 x 480 input", frameSourceGeometry(640, 480), 100, 379, 100, 100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double sx = -1, sy = -1;
        c.g.toSource(c.x, c.imageRow, sx, sy);
        EXPECT_DOUBLE_EQ(sx, c.sx);
        EXPECT_DOUBLE_EQ(sy, c.sy);
        EXPECT_EQ(c.g.exact(), c.exact);
    }
}

}  // namespace
}  // namespace halvex::test
