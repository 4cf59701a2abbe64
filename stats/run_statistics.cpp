/*
 * Turns a finished run's CSV into the requested outputs, a table row and a report line. It loads
 * the tracks, settles the time and length scales, and then computes figures, MSD and fit from the
 * same store. Outputs are written along the way and the first failure returns at once, so files
 * written before it stay on disk.
 */
#include "stats/run_statistics.h"

#include <cmath>
#include <filesystem>

#include "stats/ensemble_msd.h"
#include "stats/plot_request.h"
#include "stats/power_law_fit.h"
#include "stats/track_store.h"
#include "stats/track_summary.h"

namespace halvex {

Status writeRunStatistics(const std::string& csvPath, const std::string& video, const RunFacts& facts,
                          const StatsOptions& options, RunRow& row, std::string& report) {
    TrackStore store;
    if (Status s = readTrackStoreFile(csvPath, store); !s) return s;

    // A rate known to the run takes precedence over the one derived from the CSV's times.
    const double secondsPerFrame = facts.secondsPerFrame > 0 ? facts.secondsPerFrame : store.secondsPerFrame;
    if (!(secondsPerFrame > 0) || !std::isfinite(secondsPerFrame))
        return Status::failure(csvPath + ": the frame rate cannot be told (the CSV has no usable times)");
    // --pixel-size, or else the size the recording states of its pixels.
    const std::optional<double> pixelSize =
        options.pixelSize
            ? options.pixelSize
            : (facts.micronsPerPixel > 0 ? std::optional<double>(facts.micronsPerPixel) : std::nullopt);
    // A scale of 1 leaves lengths in pixels, matching the "px" label set in the row below.
    const double lengthScale = pixelSize ? *pixelSize : 1.0;

    std::vector<TrackFigures> figures;
    figures.reserve(store.tracks.size());
    uint32_t lastFrame = 0;
    for (const Track& t : store.tracks) {
        figures.push_back(trackFigures(t, secondsPerFrame));
        lastFrame = std::max(lastFrame, figures.back().lastFrame);
    }
    if (!options.summaryPath.empty())
        if (Status s = writeTrackSummary(options.summaryPath, figures, pixelSize); !s) return s;

    const EnsembleMsd msd = ensembleMsd(store, options.minLength, options.maxLag, secondsPerFrame);
    const std::optional<PowerLawFit> fit = fitPowerLaw(msd);
    if (!options.msdPath.empty())
        if (Status s = writeMsdCsv(options.msdPath, msd, pixelSize); !s) return s;

    // The ensemble's speeds: the tracks that enter the MSD.
    std::vector<double> speeds;
    // Uses the same length threshold as ensembleMsd. Tracks without a mean speed are skipped, so
    // there can be fewer speeds than MSD tracks.
    for (const TrackFigures& f : figures)
        if (f.points >= options.minLength && f.meanSpeed) speeds.push_back(*f.meanSpeed * lengthScale);

    if (!options.plotsDir.empty()) {
        const PlotWriter writer = plotWriter();
        if (writer == nullptr) return Status::failure("--plots: this program cannot draw (use halvex)");
        PlotRequest request;
        request.folder = options.plotsDir;
        request.video = video;
        // The request borrows these locals, so the pointers are valid just until this function
        // returns; a writer must not keep them.
        request.store = &store;
        request.msd = &msd;
        request.fit = fit;
        request.speeds = speeds;
        request.pixelSize = pixelSize;
        request.minLength = options.minLength;
        if (Status s = writer(request); !s) return s;
    }

    row.file = video;
    // Without a known count, the last frame with a point gives it: frames count from 0, so a last
    // frame of 99 means 100.
    row.frames = facts.frames > 0 ? facts.frames : (store.tracks.empty() ? 0 : uint64_t(lastFrame) + 1);
    row.tracks = store.tracks.size();
    // Frames the tracker skipped would dilute the density: 600 points over 50 tracked frames of
    // 100 are 12 per frame, not 6.
    const uint64_t tracked = facts.trackedFrames > 0 ? facts.trackedFrames : *row.frames;
    if (tracked > 0) row.particlesPerFrame = double(store.pointCount()) / double(tracked);
    row.msdTracks = msd.tracks;
    if (fit) {
        row.n = fit->n;
        // A carries a squared length and is rescaled here; n is a pure exponent and stays. The fit
        // itself was made in pixels.
        row.A = fit->A * lengthScale * lengthScale;
    }
    if (!speeds.empty()) {
        double sum = 0;
        for (double v : speeds) sum += v;
        row.meanSpeed = sum / double(speeds.size());
    }
    row.lengthUnit = pixelSize ? "um" : "px";
    row.status = "ok";
    // Comes last because the row must be complete, and so that it is written after the other
    // requested outputs have succeeded.
    if (!options.runRowPath.empty())
        if (Status s = writeRunTable(options.runRowPath, {row}); !s) return s;

    report = "MSD of " + std::to_string(msd.tracks) + " tracks with at least " +
             std::to_string(options.minLength) +
             " points: " + (fit ? describeFit(*fit, pixelSize) : std::string("too few lags to fit"));
    // Per second then means per frame: say so where the figure is read.
    if (facts.rateAssumed && fit)
        report += " (the input states no frame rate: a second is a frame; --fps sets it)";
    return {};
}

}  // namespace halvex
