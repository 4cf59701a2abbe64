#include "batch/batch_options.h"

#include <charconv>

#include "batch/stats_options_parse.h"

namespace halvex {

namespace {

// Limits of the settings, as the window's controls can reach them: the
// sliders give thresholds 0..255 and intervals 1..22; the mouse puts the
// centre on the picture and measures sizes on it.
constexpr uint32_t kMaxThreshold = 255;
constexpr uint32_t kMinSampling = 1;
constexpr uint32_t kMaxSampling = 22;
constexpr int32_t kMaxCentreX = 639;
constexpr int32_t kMaxCentreY = 481;
constexpr uint32_t kMaxSize = 1000;

template <typename T>
bool wholeNumber(const std::string& text, T low, T high, T& out) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || at != end || text.empty() || value < low || value > high) return false;
    out = value;
    return true;
}

std::string rangeError(const std::string& option, long low, long high) {
    return option + " takes a whole number from " + std::to_string(low) + " to " +
           std::to_string(high);
}

}  // namespace

ParsedBatchOptions parseBatchOptions(const std::vector<std::string>& args) {
    ParsedBatchOptions parsed;
    BatchOptions& o = parsed.options;
    std::string& error = parsed.error;

    for (size_t i = 0; i < args.size() && error.empty(); ++i) {
        const std::string& arg = args[i];
        const bool takesValue = arg == "--log" || arg == "--csv" || arg == "--snapshot" ||
                                arg == "--threshold" || arg == "--sampling" || arg == "--mask" ||
                                arg == "--centre" || arg == "--outer" || arg == "--inner" || arg == "--fps" ||
                                statsOptionTakesValue(arg);
        if (takesValue && i + 1 >= args.size()) {
            error = arg + " needs a value";
            break;
        }
        const std::string value = takesValue ? args[++i] : std::string();

        if (arg == "--log" || arg == "--csv" || arg == "--snapshot") {
            if (value.empty()) error = arg + " needs a path";
            std::string& path = arg == "--log" ? o.logPath : arg == "--csv" ? o.csvPath : o.snapshotPath;
            path = value;
        } else if (arg == "--threshold") {
            uint32_t v;
            if (wholeNumber(value, 0u, kMaxThreshold, v)) o.threshold = v;
            else error = rangeError(arg, 0, kMaxThreshold);
        } else if (arg == "--sampling") {
            uint32_t v;
            if (wholeNumber(value, kMinSampling, kMaxSampling, v)) o.sampling = v;
            else error = rangeError(arg, kMinSampling, kMaxSampling);
        } else if (arg == "--white") {
            o.white = true;
        } else if (arg == "--mask") {
            if (value == "circle" || value == "square") o.square = value == "square";
            else error = "--mask takes circle or square";
        } else if (arg == "--centre") {
            const size_t comma = value.find(',');
            int32_t x, y;
            if (comma != std::string::npos && wholeNumber(value.substr(0, comma), 0, kMaxCentreX, x) &&
                wholeNumber(value.substr(comma + 1), 0, kMaxCentreY, y)) {
                o.centreX = x;
                o.centreY = y;
            } else {
                error = "--centre takes X,Y with X from 0 to " + std::to_string(kMaxCentreX) +
                        " and Y from 0 to " + std::to_string(kMaxCentreY);
            }
        } else if (arg == "--outer" || arg == "--inner") {
            uint32_t v;
            if (wholeNumber(value, 0u, kMaxSize, v)) (arg == "--outer" ? o.outer : o.inner) = v;
            else error = rangeError(arg, 0, kMaxSize);
        } else if (arg == "--no-inner") {
            o.noInner = true;
        } else if (arg == "--fps") {
            // The input's rate: any positive number up to a million frames a second.
            double v = 0;
            const char* end = value.data() + value.size();
            const auto [at, ec] = std::from_chars(value.data(), end, v);
            if (ec == std::errc() && at == end && !value.empty() && v > 0 && v <= 1e6) o.fps = v;
            else error = "--fps takes a number of frames per second above 0 and up to 1000000";
        } else if (parseStatsOption(arg, value, o, error)) {
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg;
        } else if (!o.video.empty()) {
            o.moreVideos.push_back(arg);
            parsed.fileWords.push_back(i);
        } else {
            o.video = arg;
            parsed.fileWords.push_back(i);
        }
    }
    if (error.empty() && o.video.empty()) error = "--batch needs a video file";
    if (error.empty()) error = checkStatsOptions(o);
    return parsed;
}

}  // namespace halvex
