/*
 * Reads the options for statistics and many-file runs into BatchOptions one at a time, then checks
 * how they combine. The combined check has to wait until every option is stored, because it looks
 * at the final values and not at the order they came in. Problems are handed back as text for the
 * caller to show.
 */
#include "batch/stats_options_parse.h"

#include <charconv>
#include <cmath>

namespace halvex {

namespace {

constexpr uint32_t kMaxMinLength = 1000000;
constexpr uint32_t kMaxLag = 100000;
constexpr uint32_t kMaxJobs = 256;

// Accepts a number only if it fills the whole text: "12a" stops short of the end, and "4294967296"
// is reported as out of range instead of wrapping to 0. out keeps its old value on failure.
bool whole(const std::string& text, uint32_t low, uint32_t high, uint32_t& out) {
    uint32_t v{};
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || at != end || v < low || v > high) return false;
    out = v;
    return true;
}

}  // namespace

// Lists the same options that parseStatsOption handles, so the two have to change together.
bool statsOptionTakesValue(const std::string& arg) {
    return arg == "--summary" || arg == "--msd" || arg == "--plots" || arg == "--run-row" ||
           arg == "--pixel-size" || arg == "--min-length" || arg == "--max-lag" || arg == "--results" ||
           arg == "-j" || arg == "--jobs";
}

// The return value says only whether the option was recognised; a bad value also returns true, so
// the caller has to look at error as well. error is never cleared here.
bool parseStatsOption(const std::string& arg, const std::string& value, BatchOptions& o, std::string& error) {
    StatsOptions& s = o.stats;
    std::string* path = arg == "--summary"   ? &s.summaryPath
                        : arg == "--msd"     ? &s.msdPath
                        : arg == "--plots"   ? &s.plotsDir
                        : arg == "--run-row" ? &s.runRowPath
                        : arg == "--results" ? &o.resultsDir
                                             : nullptr;
    if (path != nullptr) {
        // checkStatsOptions takes an empty path to mean that the option was not given, so an empty
        // value has to be reported here.
        if (value.empty()) error = arg + " needs a path";
        *path = value;
        return true;
    }
    if (arg == "--pixel-size") {
        double v = 0;
        const char* end = value.data() + value.size();
        const auto [at, ec] = std::from_chars(value.data(), end, v);
        // from_chars also reads "inf" and "nan" as numbers, hence the test for a finite value.
        if (value.empty() || ec != std::errc() || at != end || !std::isfinite(v) || !(v > 0))
            error = "--pixel-size takes the micrometres per pixel, a number above 0";
        else
            s.pixelSize = v;
        return true;
    }
    uint32_t v = 0;
    if (arg == "--min-length") {
        if (whole(value, 2, kMaxMinLength, v))
            s.minLength = v;
        else
            error = "--min-length takes a whole number from 2 to " + std::to_string(kMaxMinLength);
        return true;
    }
    if (arg == "--max-lag") {
        if (whole(value, 1, kMaxLag, v))
            s.maxLag = v;
        else
            error = "--max-lag takes a whole number from 1 to " + std::to_string(kMaxLag);
        return true;
    }
    if (arg == "-j" || arg == "--jobs") {
        if (whole(value, 1, kMaxJobs, v))
            o.jobs = v;
        else
            error = arg + " takes a whole number from 1 to " + std::to_string(kMaxJobs);
        return true;
    }
    return false;
}

std::string checkStatsOptions(const BatchOptions& o) {
    if (o.resultsDir.empty()) {
        if (!o.moreVideos.empty())
            return "one video file per run, not also " + o.moreVideos.front() +
                   " (use --results DIR for many files)";
        // The smallest value -j accepts is 1, so jobs tests true whenever one was stored.
        if (o.jobs) return "-j needs --results DIR";
        return {};
    }
    // Every output of a file has its place in the results folder.
    const std::pair<const char*, const std::string*> named[] = {{"--log", &o.logPath},
                                                                {"--csv", &o.csvPath},
                                                                {"--snapshot", &o.snapshotPath},
                                                                {"--summary", &o.stats.summaryPath},
                                                                {"--msd", &o.stats.msdPath},
                                                                {"--plots", &o.stats.plotsDir},
                                                                {"--run-row", &o.stats.runRowPath}};
    // The first conflict in the order of the array is the one reported: with --msd and --csv both
    // given, the message names --csv.
    for (const auto& [option, path] : named)
        if (!path->empty())
            return std::string(option) + " and --results do not go together: --results names every output";
    return {};
}

}  // namespace halvex
