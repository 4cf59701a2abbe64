/*
 * Wraps a batch run so that its CSV can be turned into statistics afterwards. Without any
 * statistics option the call goes straight to runBatch. Otherwise the output paths are checked
 * first, then runBatch writes the CSV and fills the facts, and writeRunStatistics works from both.
 * A CSV the user did not ask for is temporary, and its removal is attempted whether the run
 * succeeds or fails.
 */
#include "batch/batch_statistics.h"

#include <filesystem>
#include <iostream>

#include <unistd.h>

#include "batch/batch_files.h"
#include "batch/batch_run.h"
#include "stats/plot_request.h"
#include "stats/run_statistics.h"

namespace halvex {

namespace fs = std::filesystem;

namespace {

int usageError(const std::string& reason) {
    std::cerr << "halvex: " << reason << '\n';
    return kBatchUsage;
}

// The folder that receives the temporary CSV: where the outputs go.
fs::path outputFolder(const StatsOptions& s) {
    // The first path given decides, in this order: out/a.csv yields out, and a bare a.csv yields
    // the current folder, since its parent path is empty. The plots folder is used only when all
    // three are empty.
    for (const std::string* path : {&s.summaryPath, &s.msdPath, &s.runRowPath})
        if (!path->empty())
            return fs::path(*path).has_parent_path() ? fs::path(*path).parent_path() : fs::path(".");
    return fs::path(s.plotsDir);
}

}  // namespace

int runBatchWithStatistics(const BatchOptions& options) {
    if (!options.stats.any()) return runBatch(options);
    BatchOptions o = options;
    const StatsOptions& s = o.stats;

    // Every output is checked before the run, as the run checks its own.
    const std::pair<const char*, const std::string*> files[] = {
        {"--summary", &s.summaryPath}, {"--msd", &s.msdPath}, {"--run-row", &s.runRowPath}};
    // Still only the user's own paths: the temporary CSV is chosen further down.
    const std::string* others[] = {&o.logPath, &o.csvPath, &o.snapshotPath};
    for (size_t i = 0; i < std::size(files); ++i) {
        const auto& [option, path] = files[i];
        if (path->empty()) continue;
        if (samePath(*path, o.video)) return usageError(std::string(option) + " would overwrite the video");
        for (const std::string* other : others)
            if (!other->empty() && samePath(*path, *other))
                return usageError(std::string(option) + " names the same file as another output");
        for (size_t j = 0; j < i; ++j)
            if (!files[j].second->empty() && samePath(*path, *files[j].second))
                return usageError(std::string(option) + " and " + files[j].first + " name the same file");
        const Status writable = checkWritable(*path);
        if (!writable) return usageError(std::string(option) + ": " + writable.message());
    }
    bool madePlotsDir = false;
    if (!s.plotsDir.empty()) {
        if (plotWriter() == nullptr) return usageError("--plots: this program cannot draw (use halvex)");
        std::error_code ec;
        // True only when the folder was newly made, so one that existed before is not removed
        // after a failure. Success is judged by is_directory instead.
        madePlotsDir = fs::create_directories(s.plotsDir, ec);
        if (!fs::is_directory(s.plotsDir, ec))
            return usageError("--plots: cannot make the folder " + s.plotsDir);
    }

    std::string temporary;
    if (o.csvPath.empty()) {
        const std::string stem = fs::path(o.video).stem().string();
        // The process id keeps simultaneous runs on videos with the same stem apart: clip.avi in
        // process 4242 gives .halvex-clip-4242.csv.
        temporary =
            (outputFolder(s) / (".halvex-" + stem + "-" + std::to_string(getpid()) + ".csv")).string();
        o.csvPath = temporary;
        // Keeps the name of a file about to vanish out of runBatch's summary line.
        o.csvIsTemporary = true;
    }
    // What the run made only for the statistics goes again; a plots folder
    // made for a run that failed is removed while it is still empty.
    auto removeTemporary = [&](bool failed) {
        std::error_code ec;
        if (!temporary.empty()) fs::remove(temporary, ec);
        if (failed && madePlotsDir && fs::is_empty(s.plotsDir, ec)) fs::remove(s.plotsDir, ec);
    };

    RunFacts facts;
    const int status = runBatch(o, &facts);
    if (status != kBatchDone) {
        removeTemporary(true);
        return status;
    }
    RunRow row;
    std::string report;
    const Status written = writeRunStatistics(o.csvPath, o.video, facts, s, row, report);
    // Has to wait until here, because the statistics are made from this CSV.
    removeTemporary(!written.ok());
    if (!written) {
        std::cerr << "halvex: " << written.message() << '\n';
        return kBatchOutputFailed;
    }
    std::string line = o.video + ": " + report;
    if (!s.summaryPath.empty()) line += "; summary " + s.summaryPath;
    if (!s.msdPath.empty()) line += "; msd " + s.msdPath;
    if (!s.plotsDir.empty()) line += "; plots " + s.plotsDir;
    std::cout << line << std::endl;
    return kBatchDone;
}

}  // namespace halvex
