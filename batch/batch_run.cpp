#include "batch/batch_run.h"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <memory>

#include "batch/analysis_run.h"
#include "batch/batch_files.h"
#include "batch/batch_progress.h"
#include "batch/batch_statistics.h"
#include "batch/many_files_run.h"
#include "batch/png_writer.h"
#include "batch/source_geometry.h"
#include "batch/track_blocks.h"
#include "batch/track_collector.h"
#include "batch/track_csv.h"
#include "batch/video_clock.h"
#include "engine/documents_folder.h"
#include "engine/engine.h"
#include "engine/headless_ui.h"

namespace halvex {

namespace {

int usageError(const std::string& reason) {
    std::cerr << "halvex: " << reason << '\n';
    return kBatchUsage;
}

// The settings a user would make in the window before ticking "TRACK",
// over the start-up settings (whose mask the window's first tick makes the
// circle).
void applySettings(Engine& engine, const BatchOptions& o) {
    RunSettings run = engine.runSettings();
    run.maskShape = o.square.value_or(false) ? kSquare : kCircle;
    if (o.centreX && o.centreY) {
        run.mask.centreX = *o.centreX;
        run.mask.centreY = *o.centreY;
    }
    if (o.outer) run.mask.outer = *o.outer;
    if (o.inner) run.mask.inner = *o.inner;
    if (o.noInner) run.innerMaskOn = false;
    if (o.threshold) run.threshold = *o.threshold;
    if (o.sampling) run.sampling = *o.sampling;
    if (o.white) run.darkParticles = false;
    if (!o.logPath.empty()) run.logPath = o.logPath;
    engine.applyRunSettings(run);
    engine.toggleTracking();  // "TRACK" ticked
}

// The closing line of a run that recorded no particle: the likely causes,
// each with the option that changes it and the value that was in force.
std::string emptyRunAdvice(const Engine& engine, uint32_t frames) {
    const Settings& s = engine.settings();
    // Counter k + 1 must be above 1 and a multiple of sampling + 1, and the
    // last frame's tick resets instead of tracking.
    if (frames < s.sampling + 2)
        return "no frame was tracked: with --sampling " + std::to_string(s.sampling) +
               " a video needs at least " + std::to_string(s.sampling + 2) + " frames, and this one has " +
               std::to_string(frames) + " (lower --sampling)";
    const MaskGeometry& m = s.mask;
    const bool circle = s.maskShape == kCircle;
    const char* size = circle ? "radius" : "half side";
    char hole[64] = "";
    if (s.innerMaskOn) std::snprintf(hole, sizeof hole, " with a hole of %s %u", size, m.inner);
    char line[512];
    std::snprintf(
        line, sizeof line,
        "no particle was found. Particles %s than the background were looked for above contrast "
        "threshold %u: %s, a lower --threshold finds fainter ones, and the particles must lie in "
        "the mask, here a %s of %s %u around %d,%d%s (--centre X,Y, --outer N, --inner N or "
        "--no-inner, --mask circle|square)",
        s.darkParticles ? "darker" : "brighter", s.threshold,
        s.darkParticles ? "--white looks for bright particles" : "without --white dark ones are looked for",
        circle ? "circle" : "square", size, m.outer, m.centreX, m.centreY, hole);
    return line;
}

}  // namespace

int runBatch(const BatchOptions& o, RunFacts* facts) {
    if (o.analysis) return runAnalysis(o, facts);
    // Outputs are checked before the run, so that a long run does not end
    // in a path that could never be written.
    const std::pair<const char*, const std::string*> outputs[] = {
        {"--log", &o.logPath}, {"--csv", &o.csvPath}, {"--snapshot", &o.snapshotPath}};
    for (size_t i = 0; i < std::size(outputs); ++i) {
        const auto& [option, path] = outputs[i];
        if (path->empty()) continue;
        // An output over the video (or over another output) would destroy it.
        if (samePath(*path, o.video)) return usageError(std::string(option) + " would overwrite the video");
        for (size_t j = 0; j < i; ++j)
            if (!outputs[j].second->empty() && samePath(*path, *outputs[j].second))
                return usageError(std::string(option) + " and " + outputs[j].first + " name the same file");
        const Status writable = checkWritable(*path);
        if (!writable) return usageError(std::string(option) + ": " + writable.message());
    }

    HeadlessUi ui;
    VideoClock clock;
    SystemClock wallClock;
    auto engine = std::make_unique<Engine>(ui, clock);
    engine->startUp(wallClock.now(), documentsFolder());
    applySettings(*engine, o);
    // The video plays once: the picture after its last frame keeps the trails.
    engine->keepTrailsAtEnd(true);
    const std::string logPath = engine->settings().logPath;
    if (o.logPath.empty()) {
        const Status writable = checkWritable(logPath);
        if (!writable) return usageError("the default track log: " + writable.message() + " (use --log)");
    }

    // The file source prints the file's particulars, and for results 1 to 4
    // its message; 11 to 13 end the process as they end the window.
    SourceOptions sourceOptions;
    sourceOptions.fps = o.fps;
    engine->setSourceOptions(sourceOptions);
    const Status opened = engine->openFile(o.video);
    // The particulars (and the size refusal) end without a line break.
    if (opened.ok() || opened.exitCode() == kAviTooLarge) std::cerr << '\n';
    // A refusal ends the run with its kind (1 to 4), a fatal result with its own status.
    if (!opened.ok()) return engine->lastOpenResult();
    const uint32_t frames = engine->fileFrameCount();

    // Times count at the file's rate (or --fps); CSV positions in its own pixels.
    const TickSourceFacts input = engine->fileSource()->facts();
    uint32_t rate = input.rate, scale = input.scale;
    SourceGeometry geometry;
    if (input.dibPlacement) {
        if (o.fps) {
            rateAsFraction(*o.fps, rate, scale);
            std::cerr << "FPS = " << *o.fps << " used instead (--fps)\n";
        }
        geometry = aviGeometry(input.width, input.height);
    } else {
        rateAsFraction(input.fps, rate, scale);
        geometry = frameSourceGeometry(input.width, input.height);
    }
    clock.setRate(rate, scale);

    TrackCsv csv;
    if (!o.csvPath.empty()) {
        const Status csvOpened = csv.open(o.csvPath, rate, scale, geometry);
        if (!csvOpened) return usageError("--csv: " + csvOpened.message());
    }

    TrackCollector collector;
    TrackBlocks blocks;
    BatchSummary summary;
    summary.frames = frames;
    const TrackTable& table = engine->table();
    BatchProgress progress(stderr, frames);

    for (uint32_t k = 0; k < frames; ++k) {
        clock.setFrame(k);  // the tick shows frame k
        const uint32_t slotBefore = table.currentSlot;
        engine->frameTick(kFileTimer);
        if (!engine->lastFrameStatus()) {
            progress.clearLine();
            std::cerr << "halvex: " << engine->lastFrameStatus().message() << "; skipped\n";
        }
        // A tick that ends with the counter at 0 or 1 has reset the tracker
        // and tracked nothing; any other tick that moved the ring filled a slot.
        if (engine->playback().frameCounter > 1 && table.currentSlot != slotBefore) {
            ++summary.trackedFrames;
            for (const CollectedRecord& r : collector.collect(table, table.currentSlot, k)) {
                if (r.missed <= 1) ++summary.particles;
                blocks.add(r);
                csv.write(r);
            }
        }
        progress.update(k + 1);
    }
    summary.seconds = progress.finish();
    summary.tracks = collector.trackCount();
    if (facts != nullptr) {
        facts->frames = frames;
        facts->trackedFrames = summary.trackedFrames;
        if (rate > 0) facts->secondsPerFrame = double(scale) / rate;
    }

    int status = kBatchDone;
    // True when written; otherwise says why and marks the run as failed.
    auto written = [&](const Status& s) {
        if (s) return true;
        std::cerr << "halvex: " << s.message() << '\n';
        status = kBatchOutputFailed;
        return false;
    };
    // Only what was written goes into the summary.
    bool logWritten = false, csvWritten = false, snapshotWritten = false;
    if (summary.tracks > 0) logWritten = written(blocks.appendTo(logPath, summary.tracks));
    if (!o.csvPath.empty()) csvWritten = written(csv.close());
    // The video view after the last frame, with the trails of the run.
    if (!o.snapshotPath.empty()) snapshotWritten = written(writePng(engine->picture(), o.snapshotPath));

    const std::string notWritten = "not written";
    std::string line = o.video + ": " + formatSummary(summary) + "; log " +
                       (logWritten           ? logPath
                        : summary.tracks > 0 ? notWritten
                                             : notWritten + " (no tracks)");
    if (!o.csvPath.empty() && !o.csvIsTemporary) line += "; csv " + (csvWritten ? o.csvPath : notWritten);
    if (!o.snapshotPath.empty()) line += "; snapshot " + (snapshotWritten ? o.snapshotPath : notWritten);
    std::cout << line << std::endl;
    if (summary.particles == 0) std::cerr << "halvex: " << emptyRunAdvice(*engine, frames) << std::endl;
    return status;
}

int runBatchCommand(const std::vector<std::string>& args) {
    std::vector<std::string> words = args;
    if (!words.empty() && words.front() == "--batch") words.erase(words.begin());
    const ParsedBatchOptions parsed = parseBatchOptions(words);
    if (!parsed.error.empty()) return usageError(parsed.error);
    if (!parsed.options.resultsDir.empty()) return runManyFiles(parsed, words);
    return runBatchWithStatistics(parsed.options);
}

}  // namespace halvex
