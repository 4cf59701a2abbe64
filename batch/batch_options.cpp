/*
 * Turns the words of a command line into BatchOptions in one pass from left to right, stopping at
 * the first error. The mode may follow options that depend on it, so the loop takes the wider
 * analysis values and notes on the side what a window run must refuse. The checks after the loop
 * settle those notes, compare options with each other and hand the result to checkStatsOptions.
 * When error is not empty, the options may be only partly filled.
 */
#include "batch/batch_options.h"

#include <charconv>
#include <limits>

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

// The whole text must be the number: from_chars skips no leading space, and stopping before the
// end counts as failure, so "12x" and " 12" are refused, as is "-1" for an unsigned T. Both bounds
// are included. `out` keeps its old value on failure, which lets the caller try another reading of
// the same text.
template <typename T>
bool wholeNumber(const std::string& text, T low, T high, T& out) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || at != end || text.empty() || value < low || value > high) return false;
    out = value;
    return true;
}

// A finite decimal number from low to high.
bool decimalNumber(const std::string& text, double low, double high, double& out) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, value);
    // The range test is written as a negated "inside" because from_chars also reads "nan", for
    // which every comparison is false; "inf" falls to the finite upper bound.
    if (ec != std::errc() || at != end || text.empty() || !(value >= low && value <= high)) return false;
    out = value;
    return true;
}

// Analysis mode works on the source's own pixels, which may outnumber the
// window's 640 x 480.
constexpr int32_t kMaxAnalysisCoordinate = 1'000'000;
constexpr uint32_t kMaxMemory = 100;
constexpr double kMaxSearchRange = 10'000;
constexpr double kMaxSpotSigma = 100;
constexpr double kMaxAnalysisThreshold = 1'000'000;

std::string rangeError(const std::string& option, long low, long high) {
    return option + " takes a whole number from " + std::to_string(low) + " to " + std::to_string(high);
}

}  // namespace

ParsedBatchOptions parseBatchOptions(const std::vector<std::string>& args) {
    ParsedBatchOptions parsed;
    BatchOptions& o = parsed.options;
    std::string& error = parsed.error;
    // Values only analysis mode accepts, judged once the mode is known: the
    // window's message when the run is the window's.
    std::string windowOnlyError;
    // Holds the latest such option seen, to name it if the mode turns out to be the window's.
    std::string analysisOnlyOption;

    for (size_t i = 0; i < args.size() && error.empty(); ++i) {
        const std::string& arg = args[i];
        // An option that reads `value` must be listed here too, or answered for by
        // statsOptionTakesValue. Otherwise it gets an empty value, and the word after it is parsed
        // as an option or a video.
        const bool takesValue = arg == "--log" || arg == "--csv" || arg == "--snapshot" ||
                                arg == "--threshold" || arg == "--sampling" || arg == "--mask" ||
                                arg == "--centre" || arg == "--outer" || arg == "--inner" || arg == "--fps" ||
                                arg == "--mode" || arg == "--min-area" || arg == "--max-area" ||
                                arg == "--search-range" || arg == "--memory" || arg == "--spot-sigma" ||
                                statsOptionTakesValue(arg);
        if (takesValue && i + 1 >= args.size()) {
            error = arg + " needs a value";
            break;
        }
        // Stepping `i` consumes the value, so the loop does not meet it again. A value that starts
        // with a dash is taken as it is and left to the option's own check.
        const std::string value = takesValue ? args[++i] : std::string();

        if (arg == "--log" || arg == "--csv" || arg == "--snapshot") {
            if (value.empty()) error = arg + " needs a path";
            std::string& path = arg == "--log" ? o.logPath : arg == "--csv" ? o.csvPath : o.snapshotPath;
            path = value;
        } else if (arg == "--threshold") {
            uint32_t v;
            double d;
            // A whole number up to 255 suits both modes and sets both fields. Anything else
            // accepted is for analysis alone: 12.5 or 300 clears `threshold` and goes to
            // `analysisThreshold`, while "auto" clears both, leaving the choice to the
            // calibration.
            if (wholeNumber(value, 0u, kMaxThreshold, v)) {
                o.threshold = v;
                o.analysisThreshold = v;
            } else if (value == "auto" || decimalNumber(value, 0.0, kMaxAnalysisThreshold, d)) {
                o.threshold.reset();
                if (value == "auto")
                    o.analysisThreshold.reset();
                else
                    o.analysisThreshold = d;
                // The first message is kept, so a window run reports the earliest value it cannot
                // take.
                if (windowOnlyError.empty()) windowOnlyError = rangeError(arg, 0, kMaxThreshold);
            } else {
                error = rangeError(arg, 0, kMaxThreshold);
            }
        } else if (arg == "--sampling") {
            uint32_t v;
            if (wholeNumber(value, kMinSampling, kMaxSampling, v))
                o.sampling = v;
            else
                error = rangeError(arg, kMinSampling, kMaxSampling);
        } else if (arg == "--white") {
            o.white = true;
        } else if (arg == "--mask") {
            if (value == "circle" || value == "square")
                o.square = value == "square";
            else
                error = "--mask takes circle or square";
        } else if (arg == "--centre") {
            const size_t comma = value.find(',');
            int32_t x, y;
            const std::string windowError = "--centre takes X,Y with X from 0 to " +
                                            std::to_string(kMaxCentreX) + " and Y from 0 to " +
                                            std::to_string(kMaxCentreY);
            // Splitting at the first comma leaves any further one in the Y part, where wholeNumber
            // refuses it. "700,300" is stored, but as 700 is above 639 it also leaves the window's
            // message.
            if (comma != std::string::npos &&
                wholeNumber(value.substr(0, comma), 0, kMaxAnalysisCoordinate, x) &&
                wholeNumber(value.substr(comma + 1), 0, kMaxAnalysisCoordinate, y)) {
                o.centreX = x;
                o.centreY = y;
                if ((x > kMaxCentreX || y > kMaxCentreY) && windowOnlyError.empty())
                    windowOnlyError = windowError;
            } else {
                error = windowError;
            }
        } else if (arg == "--outer" || arg == "--inner") {
            uint32_t v;
            // The bounds are made unsigned because the template deduces a single T from low, high
            // and `out`.
            if (wholeNumber(value, 0u, uint32_t(kMaxAnalysisCoordinate), v)) {
                (arg == "--outer" ? o.outer : o.inner) = v;
                if (v > kMaxSize && windowOnlyError.empty()) windowOnlyError = rangeError(arg, 0, kMaxSize);
            } else {
                error = rangeError(arg, 0, kMaxSize);
            }
        } else if (arg == "--no-inner") {
            o.noInner = true;
        } else if (arg == "--mode") {
            // Only recorded here; a later --mode replaces an earlier one, and nothing is judged by
            // it until the loop ends.
            if (value == "window" || value == "analysis")
                o.analysis = value == "analysis";
            else
                error = "--mode takes window or analysis";
        } else if (arg == "--min-area" || arg == "--max-area") {
            uint32_t v;
            if (wholeNumber(value, 0u, std::numeric_limits<uint32_t>::max(), v))
                (arg == "--min-area" ? o.minArea : o.maxArea) = v;
            else
                error = arg + " takes a whole number of pixels, 0 or more";
            analysisOnlyOption = arg;
        } else if (arg == "--search-range") {
            double d;
            // decimalNumber includes its lower bound, so zero is excluded separately.
            if (decimalNumber(value, 0.0, kMaxSearchRange, d) && d > 0)
                o.searchRange = d;
            else
                error = "--search-range takes a distance in pixels above 0 and up to 10000";
            analysisOnlyOption = arg;
        } else if (arg == "--memory") {
            uint32_t v;
            if (wholeNumber(value, 0u, kMaxMemory, v))
                o.memory = v;
            else
                error = rangeError(arg, 0, kMaxMemory);
            analysisOnlyOption = arg;
        } else if (arg == "--spot-sigma") {
            double d;
            // The lower limit of 0.3 is tested here, after decimalNumber has checked the form and
            // the upper bound.
            if (decimalNumber(value, 0.0, kMaxSpotSigma, d) && d >= 0.3)
                o.spotSigma = d;
            else
                error = "--spot-sigma takes a radius in pixels from 0.3 to 100";
            analysisOnlyOption = arg;
        } else if (arg == "--predict" || arg == "--no-predict") {
            // The last of the two given wins; with neither, `predict` stays unset and runAnalysis
            // predicts.
            o.predict = arg == "--predict";
            analysisOnlyOption = arg;
        } else if (arg == "--fps") {
            // The input's rate: any positive number up to a million frames a second.
            double v = 0;
            const char* end = value.data() + value.size();
            const auto [at, ec] = std::from_chars(value.data(), end, v);
            if (ec == std::errc() && at == end && !value.empty() && v > 0 && v <= 1e6)
                o.fps = v;
            else
                error = "--fps takes a number of frames per second above 0 and up to 1000000";
        } else if (parseStatsOption(arg, value, o, error)) {
        } else if (arg.size() > 1 && arg[0] == '-') {
            // Reached only when parseStatsOption has not claimed the word. A lone "-" is too short
            // for this branch and counts as a file.
            error = "unknown option " + arg;
        } else if (!o.video.empty()) {
            // `fileWords` keeps the positions of the file names in `args`: for "--white a.avi
            // b.avi" it holds 1 and 2, with a.avi as `video` and b.avi here.
            o.moreVideos.push_back(arg);
            parsed.fileWords.push_back(i);
        } else {
            o.video = arg;
            parsed.fileWords.push_back(i);
        }
    }
    // Each check from here on runs only while no error stands, so the first problem found is the
    // one reported.
    if (error.empty() && o.video.empty()) error = "--batch needs a video file";
    if (error.empty() && o.analysis && !o.snapshotPath.empty())
        error = "--snapshot is not available with --mode analysis";
    // Compared after the loop since the two may come in either order. A maximum of 0 is exempt
    // because it is also what runAnalysis uses when none is given: 20 with 10 is refused, 20 with
    // 0 passes.
    if (error.empty() && o.analysis && o.minArea && o.maxArea && *o.maxArea != 0 && *o.maxArea < *o.minArea)
        error = "--max-area is below --min-area";
    // For example, "--memory 3" in a window run stops here, even though its value is valid.
    if (error.empty() && !o.analysis && !analysisOnlyOption.empty())
        error = analysisOnlyOption + " needs --mode analysis";
    // Copies an empty string when the window can take every value, so `error` then stays empty and
    // the last check still runs.
    if (error.empty() && !o.analysis) error = windowOnlyError;
    if (error.empty()) error = checkStatsOptions(o);
    return parsed;
}

}  // namespace halvex
