#pragma once
// The command line of a batch run:
//   --batch FILE.avi [--log PATH] [--csv PATH] [--snapshot PNG]
//           [--threshold 0..255] [--sampling 1..22] [--white]
//           [--mask circle|square] [--centre X,Y] [--outer N] [--inner N] [--no-inner]
//           [--mode window|analysis]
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

namespace halvex {

struct BatchOptions {
    std::string video;
    std::string logPath;        // empty: the window's default log path
    std::string csvPath;        // empty: no CSV
    std::string snapshotPath;   // empty: no snapshot
    std::optional<uint32_t> threshold;
    std::optional<uint32_t> sampling;
    bool white = false;
    std::optional<bool> square;   // --mask: true square, false circle
    std::optional<int32_t> centreX, centreY;
    std::optional<uint32_t> outer, inner;
    bool noInner = false;

    // Analysis mode (--mode analysis) and its settings.
    bool analysis = false;
    std::optional<double> analysisThreshold;   // grey levels; unset: automatic
    std::optional<uint32_t> minArea, maxArea;
    std::optional<double> searchRange;
    std::optional<uint32_t> memory;
    std::optional<bool> predict;   // --predict / --no-predict; unset: predict
    std::optional<double> spotSigma;
};

struct ParsedBatchOptions {
    BatchOptions options;
    std::string error;   // one line without "halvex: "; empty when the line is good
};

// args: everything after "--batch".
ParsedBatchOptions parseBatchOptions(const std::vector<std::string>& args);

}  // namespace halvex
