#pragma once
// The command line of a batch run:
//   --batch FILE.avi [--log PATH] [--csv PATH] [--snapshot PNG]
//           [--threshold 0..255] [--sampling 1..22] [--white]
//           [--mask circle|square] [--centre X,Y] [--outer N] [--inner N] [--no-inner]
//           [--fps N]
// Every setting left out keeps the value a freshly started window has.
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

    // --fps N: the input's frame rate, for inputs that state none (TIFF
    // stacks, pictures) or state a wrong one; times in the log and the CSV
    // count at this rate.
    std::optional<double> fps;
};

struct ParsedBatchOptions {
    BatchOptions options;
    std::string error;   // one line without "halvex: "; empty when the line is good
};

// args: everything after "--batch".
ParsedBatchOptions parseBatchOptions(const std::vector<std::string>& args);

}  // namespace halvex
