// The tracker's share of a tick: foreground extraction, particle detection
// and association, on a synthetic 640 x 482 frame with 30 particles that
// move a little from frame to frame (so the weighted matcher runs).
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include "tracker/combos.h"
#include "tracker/detect_particles.h"
#include "tracker/extract_foreground.h"
#include "tracker/matchers.h"
#include "tracker/track_frame.h"
#include "tracker/track_table.h"

namespace {

using namespace halvex;

constexpr int kParticles = 30;

// A textured grey frame (as a camera would give after the 7 x 7 smoothing)
// with dark 5 x 5 particles on the rings of the start-up mask geometry.
cv::Mat syntheticFrame(int shift) {
    cv::Mat frame(kImageHeight, kImageWidth, CV_8UC1);
    // The fixed seed gives both calls the same background, so two frames differ only in where the
    // particles sit.
    cv::RNG rng(1234);
    rng.fill(frame, cv::RNG::UNIFORM, 150, 190);
    cv::GaussianBlur(frame, frame, cv::Size(7, 7), 0, 0, cv::BORDER_REPLICATE);
    for (int k = 0; k < kParticles; ++k) {
        const int column = 180 + 26 * (k % 11) + shift;
        // Eleven particles per row: k = 0 lands at (180, 70) and k = 10 at (440, 70). The third
        // row drops a further 110, so k = 29 lands at column 180 + 26 * 7 = 362, row 70 + 110 +
        // 110 = 290, before the shift.
        const int row = 70 + 55 * (k / 11) + (k / 11 >= 2 ? 110 : 0) + shift;
        // The background lies within 150 to 189, so subtracting 60 leaves 90 to 129 and never
        // saturates at 0.
        frame(cv::Rect(column - 2, row - 2, 5, 5)) -= cv::Scalar(60);
    }
    return frame;
}

cv::Mat admittedMask() {
    const uint32_t white = 0x00FFFFFF;
    float value;
    // Copies the bits instead of converting the number, giving the same small positive float that
    // buildMask stores for white.
    std::memcpy(&value, &white, sizeof value);
    return cv::Mat(kImageHeight, kImageWidth, CV_32FC1, cv::Scalar(value));
}

// The inputs hold pointers to this object's own images, so a Setup must stay where it was built.
// The frame pointer is left for the benchmark to set.
struct Setup {
    std::unique_ptr<TrackTable> table = std::make_unique<TrackTable>();
    cv::Mat frames[2] = {syntheticFrame(0), syntheticFrame(3)};
    cv::Mat foreground{kImageHeight, kImageWidth, CV_8UC1, cv::Scalar(0)};
    cv::Mat mask = admittedMask();
    ForegroundScratch scratch;
    TrackInputs in;
    Setup() {
        table->initialise();
        buildCombos(table->combos);
        in.foregroundImage = &foreground;
        in.maskImage = &mask;
    }
};

void BM_TrackedTick(benchmark::State& state) {
    Setup s;
    const std::function<void()> none;
    uint32_t k = 0, particles = 0;
    for (auto _ : state) {
        // Alternates the two frames, so particles jump 3 pixels right and down, then back again.
        s.in.frameImage = &s.frames[k++ & 1];
        const TrackResult labels = trackFrame(*s.table, s.in, s.scratch, none);
        benchmark::DoNotOptimize(labels);
        particles = s.table->slots[s.table->currentSlot].count;
        // Starting over at the last slot keeps a long run from wrapping the ring. The particle
        // count is read before this, while the slot is still filled.
        if (s.table->currentSlot == kSlotCount - 1) s.table->reset();
    }
    state.counters["particles"] = particles;
}
BENCHMARK(BM_TrackedTick)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_ExtractForeground(benchmark::State& state) {
    Setup s;
    for (auto _ : state)
        benchmark::DoNotOptimize(extractForeground(s.frames[0], s.foreground, s.mask, 132, true, s.scratch));
}
BENCHMARK(BM_ExtractForeground)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_DetectParticles(benchmark::State& state) {
    Setup s;
    extractForeground(s.frames[0], s.foreground, s.mask, 132, true, s.scratch);
    // Detection gets a writable image, so a clean copy is put back, outside the timing, before
    // each pass.
    const cv::Mat original = s.foreground.clone();
    ParticleRecord records[kRecordsPerSlot];
    const MaskGeometry geometry;
    for (auto _ : state) {
        state.PauseTiming();
        original.copyTo(s.foreground);
        state.ResumeTiming();
        benchmark::DoNotOptimize(detectParticles(s.foreground.data, geometry, records));
    }
}
BENCHMARK(BM_DetectParticles)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_MatchWeighted30(benchmark::State& state) {
    Setup s;
    // Fills two consecutive slots by hand, without detection: particle 0 is at (183, 73) in slot 1
    // and (186, 76) in slot 2, a step of 3 pixels each way.
    for (uint32_t f = 1; f <= 2; ++f) {
        s.table->slots[f].count = kParticles;
        for (uint32_t i = 0; i < kParticles; ++i) {
            ParticleRecord& r = s.table->slots[f].records[i];
            r.x = 180 + 26 * (i % 11) + 3 * f;
            r.y = 70 + 55 * (i / 11) + 3 * f;
        }
    }
    for (auto _ : state) {
        // Rewinding the colour counter makes each pass start from the same value.
        s.table->nextColour = 0;
        matchWeighted(*s.table, 2);
        benchmark::DoNotOptimize(s.table->slots[2].records[0].prev);
    }
}
BENCHMARK(BM_MatchWeighted30)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
