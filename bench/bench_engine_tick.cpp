// A whole tick of the engine on a generated clip: fetch, convert, smooth,
// track and render, as the window runs it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/headless_ui.h"
#include "tools/synthetic_clip.h"

namespace {

class FixedClock : public halvex::Clock {
public:
    halvex::TickTime now() override { return {}; }
};

std::string writeClip(uint32_t particles) {
    halvex::ClipOptions options;
    options.frames = 200;
    options.particles = particles;
    const halvex::SyntheticClip clip(options);
    std::vector<std::vector<uint8_t>> frames(options.frames);
    std::vector<uint8_t> grey(640 * 480);
    for (uint32_t f = 0; f < options.frames; ++f) {
        clip.render(f, grey.data());
        clip.encodeRows(grey.data(), frames[f]);
    }
    const std::string path = "/tmp/halvex-bench-engine-" + std::to_string(particles) + ".avi";
    halvex::writeBytes(path, halvex::makeAvi(clip.aviFormat(), frames));
    return path;
}

struct Run {
    halvex::HeadlessUi ui;
    FixedClock clock;
    halvex::Engine engine{ui, clock};
    explicit Run(const std::string& path) {
        engine.startUp({}, "/tmp", "/nonexistent/combos.dat");
        engine.openFile(path);
        engine.toggleTracking();
        // Warm up: one pass through the clip so every buffer exists.
        for (int i = 0; i < 200; ++i) engine.frameTick(halvex::kFileTimer);
    }
};

// Playback with tracking on: every second tick is tracked (sampling 1).
void BM_PlaybackTickTrackingOn(benchmark::State& state) {
    Run run(writeClip(uint32_t(state.range(0))));
    for (auto _ : state) run.engine.frameTick(halvex::kFileTimer);
}
BENCHMARK(BM_PlaybackTickTrackingOn)->Arg(30)->Unit(benchmark::kMicrosecond);

// Only tracked ticks: paused on a frame whose counter qualifies, so every
// tick fetches, converts, smooths, tracks and renders.
void BM_TrackedTickWithRender(benchmark::State& state) {
    Run run(writeClip(uint32_t(state.range(0))));
    // Stepping pauses on the frame after the current one.
    while (run.engine.playback().frameCounter != 10) run.engine.step();
    for (auto _ : state) run.engine.frameTick(halvex::kFileTimer);
}
BENCHMARK(BM_TrackedTickWithRender)->Arg(30)->Unit(benchmark::kMicrosecond);

}  // namespace
