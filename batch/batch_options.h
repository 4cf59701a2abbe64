#pragma once
// The command line of a batch run:
//   --batch FILE.avi [--log PATH] [--csv PATH] [--snapshot PNG]
//           [--threshold 0..255] [--sampling 1..22] [--white]
//           [--mask circle|square] [--centre X,Y] [--outer N] [--inner N] [--no-inner]
//           [--fps N] [--mode window|analysis]
//           [--summary PATH] [--msd PATH] [--plots DIR] [--run-row PATH] [--pixel-size UM]
//           [--min-length N] [--max-lag N]
//   --batch FILE... --results DIR [-j N] [the options above except the paths]
// Every setting left out keeps the value a freshly started window has.
// --mode analysis tracks every particle of the whole picture (or of the mask)
// at the source's own resolution, with its own options:
//           [--threshold auto|GREY] [--min-area N] [--max-area N]
//           [--search-range PX] [--memory 0..100] [--predict|--no-predict] [--spot-sigma PX]
// and the mask geometry in source pixels.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stats/stats_options.h"

namespace halvex {

struct BatchOptions {
    std::string video;
    std::string logPath;       // empty: the window's default log path
    std::string csvPath;       // empty: no CSV
    std::string snapshotPath;  // empty: no snapshot
    std::optional<uint32_t> threshold;
    std::optional<uint32_t> sampling;
    bool white = false;
    std::optional<bool> square;  // --mask: true square, false circle
    std::optional<int32_t> centreX, centreY;
    std::optional<uint32_t> outer, inner;
    bool noInner = false;

    // --fps N: the input's frame rate, for inputs that state none (TIFF
    // stacks, pictures) or state a wrong one; times in the log and the CSV
    // count at this rate.
    std::optional<double> fps;

    // Statistics of the run, and many files at once.
    StatsOptions stats;
    std::string resultsDir;               // --results: every file's outputs in this folder
    std::optional<uint32_t> jobs;         // -j: files at once (default: one per core)
    std::vector<std::string> moreVideos;  // the files after the first (with --results)
    bool csvIsTemporary = false;          // the CSV only feeds the statistics (not reported)

    // Analysis mode (--mode analysis) and its settings.
    bool analysis = false;
    std::optional<double> analysisThreshold;  // grey levels; unset: automatic
    std::optional<uint32_t> minArea, maxArea;
    std::optional<double> searchRange;
    std::optional<uint32_t> memory;
    std::optional<bool> predict;  // --predict / --no-predict; unset: predict
    std::optional<double> spotSigma;
};

struct ParsedBatchOptions {
    BatchOptions options;
    std::string error;              // one line without "halvex: "; empty when the line is good
    std::vector<size_t> fileWords;  // where the video files stand among the words
};

// args: everything after "--batch".
ParsedBatchOptions parseBatchOptions(const std::vector<std::string>& args);

}  // namespace halvex
