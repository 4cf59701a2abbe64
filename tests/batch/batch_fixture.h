#pragma once
// Clips, files and command runs shared by the batch tests.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "tools/avi_writer.h"
#include "tools/synthetic_clip.h"

namespace halvex::test {

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fresh folder for the current test (tests run in parallel processes).
inline std::string testFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / ("batch-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

// An 8-bit clip on a uniform grey 120 with one dark disc (grey 40, radius 4)
// per entry of discs(k): centres in picture coordinates (column, row from
// the top), whole numbers, so every blob is symmetric about its centre.
struct Disc {
    int x, y;
};
inline std::string writeDiscClip(const std::string& path, uint32_t frames,
                                 const std::function<std::vector<Disc>(uint32_t)>& discs, uint32_t rate = 25,
                                 uint32_t scale = 1) {
    AviFormat format;
    format.palette = greyPalette();
    format.rate = rate;
    format.scale = scale;
    std::vector<std::vector<uint8_t>> pictures;
    for (uint32_t k = 0; k < frames; ++k) {
        std::vector<uint8_t> rows(640 * 480, 120);  // stored bottom row first
        for (const Disc& d : discs(k))
            for (int dy = -4; dy <= 4; ++dy)
                for (int dx = -4; dx <= 4; ++dx)
                    if (dx * dx + dy * dy <= 16) rows[size_t(479 - (d.y + dy)) * 640 + size_t(d.x + dx)] = 40;
        pictures.push_back(std::move(rows));
    }
    writeBytes(path, makeAvi(format, pictures));
    return path;
}

// The clip generator's clip and its truth CSV.
inline std::string writeSyntheticClip(const std::string& folder, uint32_t frames, uint32_t particles,
                                      uint64_t seed = 1) {
    ClipOptions options;
    options.frames = frames;
    options.particles = particles;
    options.seed = seed;
    const std::string avi = folder + "/clip.avi";
    const Status clipWritten = writeClip(options, avi, folder + "/truth.csv");
    EXPECT_TRUE(clipWritten.ok()) << clipWritten.message();
    return avi;
}

struct CommandRun {
    int status = -1;
    std::string out, err;
};

inline CommandRun runBatchWords(const std::vector<std::string>& words) {
    CommandRun run;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    run.status = runBatchCommand(words);
    run.out = ::testing::internal::GetCapturedStdout();
    run.err = ::testing::internal::GetCapturedStderr();
    return run;
}

// Rows of a CSV as maps from column name to text.
inline std::vector<std::map<std::string, std::string>> readCsvRows(const std::string& path) {
    std::vector<std::map<std::string, std::string>> rows;
    std::ifstream in(path);
    std::string line;
    std::vector<std::string> header;
    auto split = [](const std::string& l) {
        std::vector<std::string> f;
        std::stringstream s(l);
        std::string x;
        while (std::getline(s, x, ',')) f.push_back(x);
        if (!l.empty() && l.back() == ',') f.emplace_back();
        return f;
    };
    if (std::getline(in, line)) header = split(line);
    while (std::getline(in, line)) {
        const auto f = split(line);
        std::map<std::string, std::string> row;
        for (size_t i = 0; i < header.size() && i < f.size(); ++i) row[header[i]] = f[i];
        rows.push_back(row);
    }
    return rows;
}

// The blocks of a track log, each as its point lines (between the header
// line and "$$END TRACK").
inline std::vector<std::vector<std::string>> logBlocks(const std::string& text) {
    const std::string head = "\r\n$NEW TRACK\r\nHR\t MIN\t SEC\t MSEC\t X(px)\t Y(px)\r\n";
    const std::string end = "$$END TRACK";
    std::vector<std::vector<std::string>> blocks;
    size_t at = 0;
    while (text.compare(at, head.size(), head) == 0) {
        at += head.size();
        const size_t stop = text.find(end, at);
        if (stop == std::string::npos) break;
        std::vector<std::string> lines;
        for (size_t p = at; p < stop;) {
            const size_t eol = text.find("\r\n", p);
            lines.push_back(text.substr(p, eol - p));
            p = eol + 2;
        }
        blocks.push_back(lines);
        at = stop + end.size();
    }
    EXPECT_EQ(at, text.size()) << "the log holds something besides whole blocks";
    return blocks;
}

}  // namespace halvex::test
