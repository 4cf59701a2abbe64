#include "batch/analysis_run.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <memory>

#include "analysis/calibrate.h"
#include "analysis/frame_pictures.h"
#include "analysis/frame_prefetch.h"
#include "analysis/noise_follow.h"
#include "analysis/picture_memory.h"
#include "analysis/pixel_defects.h"
#include "analysis/search_range.h"
#include "analysis/split_merged.h"
#include "analysis/spot_detector.h"
#include "analysis/swap_repair.h"
#include "analysis/track_linker.h"
#include "batch/analysis_output.h"
#include "batch/batch_files.h"
#include "batch/batch_progress.h"
#include "batch/batch_run.h"
#include "engine/clock.h"
#include "engine/documents_folder.h"
#include "tracker/track_log.h"
#include "video/open_frame_source.h"

namespace halvex {

namespace {

// How many of the source's frames `budget` pixels hold, between `least`
// and `most`; `unknown` where the source does not say its size.
size_t framesWithin(const SourceInfo& info, double budget, size_t least, size_t most, size_t unknown) {
    const double pixels = double(info.width) * double(info.height);
    if (!(pixels > 0)) return unknown;
    return std::clamp(size_t(budget / pixels), least, most);
}

// Frames whose contrast sets the threshold and the spot size.
constexpr size_t kCalibrationFrames = 5;
// Where those frames show no spot clear enough to measure (a recording that
// starts with the shutter closed), the calibration moves on to the next
// ones; the frames passed over are kept and tracked with the settings
// found. It looks as far as about sixty million pixels, between 15 and 100
// frames (four seconds at 25 frames a second and 640 x 480).
constexpr double kCalibrationSearchPixels = 6e7;
constexpr size_t kCalibrationSearchLeast = 15;
constexpr size_t kCalibrationSearchMost = 100;

size_t calibrationSearch(const SourceInfo& info) {
    return framesWithin(info, kCalibrationSearchPixels, kCalibrationSearchLeast, kCalibrationSearchMost,
                        kCalibrationSearchLeast);
}

// Frames decoded ahead, each with its pictures: up to eight, as many as
// about six million pixels hold, and never fewer than four. Large pictures
// take their memory fresh from the system, page by page, which costs more
// than a deeper ring gains.
constexpr size_t kPrefetchMost = 8;
constexpr size_t kPrefetchLeast = 4;
constexpr double kPrefetchPixels = 6e6;

size_t prefetchDepth(const SourceInfo& info) {
    return framesWithin(info, kPrefetchPixels, kPrefetchLeast, kPrefetchMost, kPrefetchMost);
}
constexpr int kHeapBlockLimit = 64 << 20;

int usageError(const std::string& reason) {
    std::cerr << "halvex: " << reason << '\n';
    return kBatchUsage;
}

RegionMask regionOf(const BatchOptions& o, const SourceInfo& info) {
    RegionMask region;
    const bool masked = o.square.has_value() || o.centreX || o.outer || o.inner;
    if (!masked) return region;
    region.shape = o.square.value_or(false) ? RegionMask::Shape::kSquare : RegionMask::Shape::kCircle;
    region.centreX = o.centreX ? double(*o.centreX) : (info.width - 1) / 2.0;
    region.centreY = o.centreY ? double(*o.centreY) : (info.height - 1) / 2.0;
    region.outer = o.outer ? double(*o.outer) : std::min(info.width, info.height) / 2.0;
    region.inner = o.inner && !o.noInner ? double(*o.inner) : 0.0;
    return region;
}

std::string describeCalibration(const Calibration& c) {
    char text[200];
    if (c.thresholdAuto && c.noiseFactor * c.noise < kLeastAutoThreshold)
        std::snprintf(text, sizeof text, "threshold %.2f (auto: at least %g grey levels; %g x noise %.2f)",
                      c.threshold, kLeastAutoThreshold, c.noiseFactor, c.noise);
    else if (c.thresholdAuto)
        std::snprintf(text, sizeof text, "threshold %.2f (auto: %g x noise %.2f)", c.threshold, c.noiseFactor,
                      c.noise);
    else
        std::snprintf(text, sizeof text, "threshold %.2f", c.threshold);
    std::string line = text;
    std::snprintf(text, sizeof text, ", spot sigma %.2f px%s", c.sigma, c.sigmaMeasured ? " (measured)" : "");
    return line + text;
}

}  // namespace

int runAnalysis(const BatchOptions& o, RunFacts* facts) {
    const std::pair<const char*, const std::string*> outputs[] = {{"--log", &o.logPath},
                                                                  {"--csv", &o.csvPath}};
    for (size_t i = 0; i < std::size(outputs); ++i) {
        const auto& [option, path] = outputs[i];
        if (path->empty()) continue;
        if (samePath(*path, o.video)) return usageError(std::string(option) + " would overwrite the video");
        if (i == 1 && !o.logPath.empty() && samePath(*path, o.logPath))
            return usageError("--csv and --log name the same file");
        const Status writable = checkWritable(*path);
        if (!writable) return usageError(std::string(option) + ": " + writable.message());
    }
    SystemClock wallClock;
    const std::string logPath =
        o.logPath.empty() ? defaultLogPath(documentsFolder(), wallClock.now()) : o.logPath;
    if (o.logPath.empty()) {
        const Status writable = checkWritable(logPath);
        if (!writable) return usageError("the default track log: " + writable.message() + " (use --log)");
    }

    // The image library takes and frees scratch memory on every frame;
    // kept in the heap rather than mapped and unmapped each time, it costs
    // no page faults. Its pictures (cv::Mat) of a megabyte or more come
    // from the picture memory instead, in huge pages.
    mallopt(M_MMAP_THRESHOLD, kHeapBlockLimit);
    mallopt(M_TRIM_THRESHOLD, 4 * kHeapBlockLimit);
    const PictureMemoryScope pictureMemory;
    // Decoding and tracking already keep both threads of the run busy; the
    // image library's own worker threads would only contend with them.
    const int libraryThreads = cv::getNumThreads();
    cv::setNumThreads(1);
    struct RestoreThreads {
        int count;
        ~RestoreThreads() { cv::setNumThreads(count); }
    } restore{libraryThreads};

    Status opened;
    SourceOptions sourceOptions;
    sourceOptions.fps = o.fps;
    sourceOptions.levelsOnly = true;
    sourceOptions.statedCalibration = true;
    std::unique_ptr<FrameSource> source = openFrameSource(o.video, opened, sourceOptions);
    if (!source || !opened) {
        std::cerr << "halvex: " << opened.message() << '\n';
        return opened.exitCode() != 0 ? opened.exitCode() : 1;
    }
    const SourceInfo info = source->info();
    std::cerr << source->particulars() << '\n';
    if (info.frameCount < 0) return usageError(o.video + " is a live source; analysis needs a recording");

    AnalysisOutput output;
    output.setLog(logPath);
    if (!o.csvPath.empty()) {
        const Status csvOpened = output.openCsv(o.csvPath);
        if (!csvOpened) return usageError("--csv: " + csvOpened.message());
    }

    const int64_t step = int64_t(o.sampling.value_or(0)) + 1;
    const int64_t frames = info.frameCount;
    const uint32_t tracked = uint32_t(frames <= 0 ? 0 : (frames - 1) / step + 1);
    DetectorSettings detect;
    detect.bright = o.white;
    if (o.minArea) detect.minArea = *o.minArea;
    detect.maxArea = o.maxArea.value_or(0);
    detect.region = regionOf(o, info);
    LinkSettings linkSettings;
    if (o.searchRange) linkSettings.searchRange = *o.searchRange;
    if (o.memory) linkSettings.memory = *o.memory;
    linkSettings.predict = o.predict.value_or(true);

    BatchSummary summary;
    summary.frames = uint32_t(std::min<int64_t>(frames, UINT32_MAX));
    BatchProgress progress(stderr, tracked);

    // The first frames set the threshold and spot size; they are tracked
    // here like the rest once the settings stand, and the decoding thread
    // goes on from the frame after them. Frames that show nothing at all
    // are passed over by the calibration, which takes the first frames that
    // show the sample; they are tracked as frames without particles.
    struct FirstFrame {
        int64_t index;
        Status read;
        bool blank = false;  // else, if read, its levels are the next of `good`
    };
    std::vector<FirstFrame> first;
    std::vector<cv::Mat> good;
    Status read;
    int64_t next = 0;
    // The camera's stuck pixels, found on the first frames that show the
    // sample and mended in every frame before anything reads it.
    PixelDefects defects;
    auto readFirst = [&](size_t wanted) {
        for (; next < frames && good.size() < wanted; next += step) {
            cv::Mat grey;
            FirstFrame f{next, source->readLevels(next, grey)};
            if (!f.read && f.read.fatal()) {
                read = f.read;
                break;
            }
            if (f.read) {
                f.blank = showsNothing(grey);
                defects.mend(grey);
                if (!f.blank) good.push_back(grey);
            }
            first.push_back(std::move(f));
        }
    };
    // The calibration frames' pictures serve the calibration, the search
    // range and their own tracking; they go before the decoding thread's
    // ring comes.
    size_t calibrationFrom = 0;  // good[calibrationFrom ...] are calibrationFrames
    std::vector<cv::Mat> calibrationFrames;
    std::unique_ptr<FramePictures> firstPictures;
    auto useFrames = [&](size_t from, size_t to) {
        firstPictures.reset();
        calibrationFrom = from;
        calibrationFrames.assign(good.begin() + std::ptrdiff_t(from), good.begin() + std::ptrdiff_t(to));
        firstPictures = std::make_unique<FramePictures>(calibrationFrames);
    };
    readFirst(kCalibrationFrames);
    defects = PixelDefects::find(good);
    for (cv::Mat& g : good) defects.mend(g);
    useFrames(0, good.size());
    Calibration calibration = calibrate(*firstPictures, detect, o.spotSigma, o.analysisThreshold);
    // Reads the next frames and calibrates on them; false at the clip's end.
    auto moveOn = [&] {
        const size_t from = good.size();
        readFirst(from + kCalibrationFrames);
        if (good.size() == from) return false;
        useFrames(from, good.size());
        calibration = calibrate(*firstPictures, detect, o.spotSigma, o.analysisThreshold);
        return true;
    };
    // Frames that show no spots, or the last of them before frames that
    // do, are frames before the sample shows (their noise would set the
    // threshold too low): the calibration moves on past them.
    while ((!calibration.showsSpots || calibration.quietFrames > 0) && read &&
           good.size() < calibrationSearch(info)) {
        const Calibration before = calibration;
        const size_t from = calibrationFrom, to = good.size();
        if (!moveOn()) break;
        // Too few spots to measure after frames that showed some is a
        // sparse sample, not its dark start.
        if (before.showsSpots && !calibration.showsSpots) {
            useFrames(from, to);
            calibration = before;
            break;
        }
    }
    detect.sigma = calibration.sigma;
    detect.threshold = calibration.threshold;
    detect.pixelNoise = calibration.splitNoise;
    // An automatic threshold follows the noise on from the calibration's
    // frames; a given one stays as given. Only in recordings without lossy
    // compression: lossy video flattens fainter noise further than it
    // fades, so the measure would fall faster than the noise does.
    const double noiseReference =
        calibration.thresholdAuto && info.lossless ? halvex::noiseReference(calibrationFrames) : 0.0;
    std::vector<std::vector<Spot>> firstSpots(calibrationFrames.size());
    {
        SpotDetector finders[2] = {SpotDetector(detect), SpotDetector(detect)};
        firstPictures->eachOnTwoThreads(
            detect.sigma, detect.bright,
            [&](size_t i, size_t worker, const auto& p) { finders[worker].detect(p, firstSpots[i]); });
    }
    // Splits the spots of the frame it is attached to; the spots are found
    // by others.
    SpotDetector detector(detect);
    // Without a given range, the first frames' steps set it (never below
    // the usual one).
    if (!o.searchRange) linkSettings.searchRange = suggestSearchRange(firstSpots, linkSettings.predict);
    TrackLinker linker(linkSettings);
    SwapRepair repair(linkSettings.searchRange);
    auto emit = [&](int64_t k, uint64_t ms, const std::vector<Spot>& found,
                    const std::vector<uint32_t>& tracks) {
        for (size_t i = 0; i < found.size(); ++i) output.add(k, ms, tracks[i], found[i]);
    };

    std::vector<Spot> spots;
    std::vector<uint32_t> ids, closed;
    std::vector<SpotModel> expected;
    MergedSpotSplitter splitter;
    // A track claims a spot within three spot radii of where it expects
    // its particle (no farther than it may link).
    const double claimRadius = std::min(linkSettings.searchRange, 3.0 * detect.sigma);
    // `spots` are the frame's, found and their elongated ones split, with
    // `detector` attached to the frame.
    // The least and the most a frame's threshold was scaled by to follow
    // the noise.
    double leastScale = 1.0, mostScale = 1.0;
    auto link = [&](int64_t k, double noiseScale = 1.0) {
        leastScale = std::min(leastScale, noiseScale);
        mostScale = std::max(mostScale, noiseScale);
        linker.expected(expected);
        splitter.split(detector, expected, claimRadius, calibration.splitNoise * noiseScale, spots);
        closed.clear();
        linker.link(spots, ids, closed);
        summary.particles += spots.size();
        repair.push(k, frameMilliseconds(k, info.fps), spots, ids, emit);
        output.closeTracks(closed);
        ++summary.trackedFrames;
        progress.update(summary.trackedFrames);
    };
    // A frame that cannot be decoded is reported and skipped; its tracks
    // count it as a frame missed.
    uint64_t skipped = 0;
    auto skip = [&](int64_t k, const Status& why) {
        std::cerr << "halvex: " << o.video << ": frame " << k << " skipped: " << why.message() << '\n';
        ++skipped;
        spots.clear();
        closed.clear();
        linker.link(spots, ids, closed);
        repair.push(k, frameMilliseconds(k, info.fps), spots, ids, emit);
        output.closeTracks(closed);
    };
    size_t goodIndex = 0;
    for (FirstFrame& f : first) {
        if (!f.read) {
            skip(f.index, f.read);
            continue;
        }
        if (f.blank) {
            spots.clear();
            link(f.index);
            continue;
        }
        const size_t g = goodIndex++;
        if (g < calibrationFrom || g >= calibrationFrom + calibrationFrames.size()) {
            // Read beside the calibration frames: its spots are found here,
            // on pictures the detector makes and keeps attached.
            detector.detect(good[g], spots);
            detector.splitElongated(spots, calibration.splitNoise);
            link(f.index);
            continue;
        }
        const size_t i = g - calibrationFrom;
        detector.attach(firstPictures->at(i, detect.sigma, detect.bright));
        spots.swap(firstSpots[i]);
        detector.splitElongated(spots, calibration.splitNoise);
        link(f.index);
    }
    first.clear();
    firstSpots.clear();
    firstPictures.reset();
    calibrationFrames.clear();
    good.clear();
    if (read) {
        FramePrefetch prefetch(*source, next, step, frames, detect, calibration.splitNoise, defects,
                               noiseReference, prefetchDepth(info));
        while (PreparedFrame* frame = prefetch.next()) {
            if (frame->status) {
                detector.attach(frame->pictures);
                spots.swap(frame->spots);
                link(frame->index, frame->noiseScale);
            } else {
                skip(frame->index, frame->status);
            }
            prefetch.release();
        }
        read = prefetch.status();
    }
    repair.flush(emit);
    closed.clear();
    linker.closeAll(closed);
    output.closeTracks(closed);
    summary.seconds = progress.finish();
    summary.tracks = linker.trackCount();
    if (facts != nullptr) {
        facts->frames = uint64_t(frames);
        facts->trackedFrames = summary.trackedFrames;
        if (info.fps > 0) facts->secondsPerFrame = 1.0 / info.fps;
        facts->micronsPerPixel = info.micronsPerPixel;
        facts->rateAssumed = !info.fpsKnown;
    }

    int status = kBatchDone;
    if (!read) {
        std::cerr << "halvex: " << o.video << ": " << read.message() << '\n';
        status = read.exitCode() != 0 ? read.exitCode() : 1;
    }
    const Status finished = output.finish();
    if (!finished) {
        std::cerr << "halvex: " << finished.message() << '\n';
        status = kBatchOutputFailed;
    }

    char range[80];
    std::snprintf(range, sizeof range, ", search range %.1f px%s", linkSettings.searchRange,
                  o.searchRange ? "" : " (auto)");
    std::string line = o.video + ": " + formatSummary(summary) + "; " + describeCalibration(calibration) +
                       range + "; log " +
                       (summary.tracks > 0 ? logPath : std::string("not written (no tracks)"));
    if (!o.csvPath.empty() && !o.csvIsTemporary) line += "; csv " + o.csvPath;
    if (skipped > 0) line += "; " + std::to_string(skipped) + " frames skipped";
    if (const size_t stuck = defects.pixels().size(); stuck > 0)
        line += "; " + std::to_string(stuck) + (stuck == 1 ? " stuck pixel mended" : " stuck pixels mended");
    if (leastScale != 1.0 || mostScale != 1.0) {
        char followed[120];
        std::snprintf(followed, sizeof followed, "; threshold followed the noise (%.2f to %.2f x)",
                      leastScale, mostScale);
        line += followed;
    }
    std::cout << line << std::endl;
    if (summary.particles == 0)
        std::cerr
            << "halvex: nothing found in " << o.video
            << "; try a lower --threshold, or --white if the particles are brighter than the background\n";
    else if (calibration.otherPolarity)
        std::cerr << "halvex: most clear spots in " << o.video
                  << (detect.bright
                          ? " are darker than the background; if the particles are, leave out --white\n"
                          : " are brighter than the background; if the particles are, add --white\n");
    if (summary.particles > 0 && calibration.crowded()) {
        char wider[40];
        std::snprintf(wider, sizeof wider, "%.1f", calibration.crowding());
        std::cerr << "halvex: particles crowd the picture in " << o.video
                  << ": their light makes the contrast's spread " << wider
                  << " x the noise between them, so some are missed and centres are less exact; a lower "
                     "--threshold may find more\n";
    }
    return status;
}

}  // namespace halvex
