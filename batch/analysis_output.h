#pragma once
// The outputs of an analysis run, written as the run goes so that memory
// stays flat however long the video: CSV rows frame by frame, and a track
// log block for each track as soon as the track is closed.
//
// CSV: frame,time,track,colour,x,y,area,missed with x and y in source
// pixels to 3 decimals (pixel (c, r) centred at (c, r), y from the top),
// colour empty and missed 0: one row per detection.
// Log: the window's block format, one block per track with its positions
// rounded to whole source pixels (x column, y row from the top).
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "analysis/spot.h"
#include "base/c_file.h"
#include "base/status.h"

namespace halvex {

// Milliseconds from frame 0 to frame `index` at `fps` frames per second,
// rounded down (0 for a rate that is not positive).
uint64_t frameMilliseconds(int64_t index, double fps);

class AnalysisOutput {
public:
    ~AnalysisOutput();
    // Creates (or empties) the CSV and writes its header; a failure says why.
    Status openCsv(const std::string& path);
    // Blocks are appended to the log at `path` (created when missing).
    void setLog(const std::string& path) { logPath_ = path; }

    // One detection of track `id` in frame `frame` at `ms`.
    void add(int64_t frame, uint64_t ms, uint32_t id, const Spot& spot);
    // The tracks are finished: their blocks go to the log.
    void closeTracks(const std::vector<uint32_t>& ids);
    // Writes what is pending and closes the CSV. A failure holds the
    // problems, one per line.
    Status finish();

    uint64_t rows() const { return rows_; }
    size_t openTracks() const { return open_.size(); }

private:
    struct LogPoint {
        uint64_t ms;
        int64_t x, y;
    };
    void flushLog();

    // The buffer outlives the stream that writes through it.
    std::unique_ptr<char[]> buffer_;
    CFile csv_;
    std::string csvPath_;
    uint64_t rows_ = 0;

    std::string logPath_;
    Status logWritten_;  // the first failure of appending to the log
    std::string pending_;
    std::unordered_map<uint32_t, std::vector<LogPoint>> open_;
};

}  // namespace halvex
