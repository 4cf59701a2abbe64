// Batch throughput on the demo clip (halvex-make-clip's defaults: 250
// frames, 8 particles, 8-bit): the whole run in one process, from opening
// the file to writing the log, as frames per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "batch/batch_run.h"
#include "tools/synthetic_clip.h"

namespace {

const std::string kFolder = "/tmp/halvex-bench-batch";

const std::string& demoClip() {
    static const std::string path = [] {
        std::string error;
        std::system(("mkdir -p " + kFolder).c_str());
        const std::string avi = kFolder + "/demo.avi";
        if (!halvex::writeClip(halvex::ClipOptions{}, avi, kFolder + "/demo-truth.csv", error))
            std::cerr << "demo clip: " << error << '\n';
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
    state.counters["frames_per_second"] =
        benchmark::Counter(double(halvex::ClipOptions{}.frames) * double(state.iterations()),
                           benchmark::Counter::kIsRate);
}
// 0: the track log only; 1: also the CSV and the snapshot.
BENCHMARK(BM_BatchDemoClip)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
