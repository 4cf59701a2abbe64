// The statistics of a run on a large CSV: reading the rows into tracks, and
// the ensemble MSD (drift, pairs up to the largest lag). Rows per second and
// points per second; 500 random walks of 1000 frames (500,000 rows).
#include <benchmark/benchmark.h>

#include <random>
#include <sstream>
#include <string>

#include "stats/ensemble_msd.h"
#include "stats/track_store.h"

namespace {

constexpr uint32_t kTracks = 500;
constexpr uint32_t kFrames = 1000;

// A batch run's CSV, frame by frame as a run writes it.
const std::string& bigCsv() {
    static const std::string text = [] {
        std::mt19937_64 random(1);
        std::normal_distribution<double> step(0.0, 1.0);
        std::vector<double> x(kTracks), y(kTracks);
        for (uint32_t t = 0; t < kTracks; ++t) x[t] = y[t] = 10.0 * t;
        std::ostringstream csv;
        csv << "frame,time,track,colour,x,y,area,missed\n";
        char line[128];
        for (uint32_t f = 0; f < kFrames; ++f)
            for (uint32_t t = 0; t < kTracks; ++t) {
                x[t] += step(random);
                y[t] += step(random);
                std::snprintf(line, sizeof line, "%u,%.3f,%u,,%.3f,%.3f,12,0\n", f, f * 0.04, t + 1, x[t],
                              y[t]);
                csv << line;
            }
        return csv.str();
    }();
    return text;
}

void BM_ReadTrackCsv(benchmark::State& state) {
    const std::string& text = bigCsv();
    for (auto _ : state) {
        std::istringstream in(text);
        halvex::TrackStore store;
        if (!halvex::readTrackStore(in, "bench", store).ok()) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(store.tracks.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTracks * kFrames);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ReadTrackCsv)->Unit(benchmark::kMillisecond);

void BM_EnsembleMsd(benchmark::State& state) {
    std::istringstream in(bigCsv());
    halvex::TrackStore store;
    if (!halvex::readTrackStore(in, "bench", store).ok()) state.SkipWithError("read failed");
    const uint32_t maxLag = uint32_t(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(halvex::ensembleMsd(store, 25, maxLag, 0.04).rows.data());
    state.SetItemsProcessed(int64_t(state.iterations()) * kTracks * kFrames);
}
BENCHMARK(BM_EnsembleMsd)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
