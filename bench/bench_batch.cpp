// Batch throughput on the demo clip (halvex-make-clip's defaults: 250
// frames, 8 particles, 8-bit), and of analysis mode on a realistic clip:
// the whole run in one process, from opening the file to writing the log,
// as frames per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "batch/batch_run.h"
#include "tools/realistic_clip_writer.h"
#include "tools/synthetic_clip.h"

namespace {

const std::string kFolder = "/tmp/halvex-bench-batch";

const std::string& demoClip() {
    static const std::string path = [] {
        std::system(("mkdir -p " + kFolder).c_str());
        const std::string avi = kFolder + "/demo.avi";
        const halvex::Status written =
            halvex::writeClip(halvex::ClipOptions{}, avi, kFolder + "/demo-truth.csv");
        if (!written) std::cerr << "demo clip: " << written.message() << '\n';
        return avi;
    }();
    return path;
}

// 640 x 480 MJPEG with 150 dark spots that diffuse, partly swim, come and
// go: the kind of file analysis mode is made for.
constexpr uint32_t kRealisticFrames = 200;

const std::string& realisticClip() {
    static const std::string path = [] {
        std::system(("mkdir -p " + kFolder).c_str());
        const std::string avi = kFolder + "/dark150.avi";
        halvex::RealisticOptions o;
        o.frames = kRealisticFrames;
        o.particles = 150;
        o.directedFraction = 0.3;
        o.speed = 2.0;
        halvex::ClipOutputSettings out;
        out.codecGiven = true;
        out.encoder.codec = halvex::VideoCodec::Mjpeg;
        const halvex::Status written =
            halvex::writeRealisticClip(o, out, avi, kFolder + "/dark150-truth.csv");
        if (!written.ok()) std::cerr << "realistic clip: " << written.message() << '\n';
        return avi;
    }();
    return path;
}

void runOnce(benchmark::State& state, const halvex::BatchOptions& options) {
    // The run's messages and summary would drown the benchmark's table.
    std::ostringstream sink;
    auto* out = std::cout.rdbuf(sink.rdbuf());
    auto* err = std::cerr.rdbuf(sink.rdbuf());
    const int status = halvex::runBatch(options);
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    std::remove(options.logPath.c_str());
    if (status != 0) state.SkipWithError("the batch run failed");
}

void BM_BatchDemoClip(benchmark::State& state) {
    halvex::BatchOptions options;
    options.video = demoClip();
    options.logPath = kFolder + "/log.txt";
    if (state.range(0) != 0) {
        options.csvPath = kFolder + "/out.csv";
        options.snapshotPath = kFolder + "/snap.png";
    }
    for (auto _ : state) runOnce(state, options);
    state.counters["frames_per_second"] = benchmark::Counter(
        double(halvex::ClipOptions{}.frames) * double(state.iterations()), benchmark::Counter::kIsRate);
}
// 0: the track log only; 1: also the CSV and the snapshot.
BENCHMARK(BM_BatchDemoClip)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Analysis mode over the realistic clip, decoding included: 0 the log only,
// 1 also the CSV.
void BM_BatchAnalysis(benchmark::State& state) {
    halvex::BatchOptions options;
    options.video = realisticClip();
    options.analysis = true;
    options.logPath = kFolder + "/analysis-log.txt";
    if (state.range(0) != 0) options.csvPath = kFolder + "/analysis.csv";
    for (auto _ : state) runOnce(state, options);
    state.counters["frames_per_second"] = benchmark::Counter(
        double(kRealisticFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BatchAnalysis)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The demo clip as H.264 in an MP4, then copied into an AVI by `ffmpeg -c
// copy`, which doubles the rate and writes an empty chunk after every
// picture (a dropped frame each), against the same content re-encoded into
// an AVI with no empty chunks. Empty when the ffmpeg tool is missing.
const std::string& droppedFrameAvi() {
    static const std::string path = [] {
        const std::string mp4 = kFolder + "/demo.mp4";
        const std::string avi = kFolder + "/dropped.avi";
        const std::string make = "ffmpeg -v error -y -i " + demoClip() +
                                 " -c:v libx264 -pix_fmt yuv420p -crf 18 " + mp4 +
                                 " && ffmpeg -v error -y -i " + mp4 + " -c copy " + avi;
        return std::system(make.c_str()) == 0 ? avi : std::string();
    }();
    return path;
}

const std::string& cleanAvi() {
    static const std::string path = [] {
        const std::string avi = kFolder + "/clean.avi";
        const std::string make = "ffmpeg -v error -y -i " + droppedFrameAvi() +
                                 " -c:v libx264 -bf 0 -pix_fmt yuv420p -crf 18 -r 25 " + avi;
        return !droppedFrameAvi().empty() && std::system(make.c_str()) == 0 ? avi : std::string();
    }();
    return path;
}

// 0: the file with empty chunks (500 frames, 250 pictures); 1: the clean
// re-encoded file (250 frames).
void BM_BatchDroppedFrames(benchmark::State& state) {
    halvex::BatchOptions options;
    options.video = state.range(0) == 0 ? droppedFrameAvi() : cleanAvi();
    options.logPath = kFolder + "/log.txt";
    if (options.video.empty()) {
        state.SkipWithError("the ffmpeg tool could not make the files");
        return;
    }
    const double frames =
        state.range(0) == 0 ? 2.0 * halvex::ClipOptions{}.frames : halvex::ClipOptions{}.frames;
    for (auto _ : state) runOnce(state, options);
    state.counters["frames_per_second"] =
        benchmark::Counter(frames * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BatchDroppedFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
