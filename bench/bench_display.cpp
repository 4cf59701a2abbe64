// The display's per-tick work: one render with 40 new trail dots in the
// "Video" view with the mask shown, and one rebuild of the mask.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "display/build_mask.h"
#include "display/cv_canvas.h"
#include "display/display_layers.h"
#include "display/render_frame.h"
#include "tracker/track_table.h"

namespace halvex {
namespace {

// Keeps the canvas from being optimised away.
struct SinkTarget : PresentTarget {
    uint64_t sum = 0;
    // Reading a single pixel ties the sum to the drawn canvas at next to no cost.
    void show(const Layer& canvas) override { sum += canvas.px[240][320]; }
};

// The large members live on the heap, so a benchmark can hold this as a local variable.
struct DisplayState {
    std::unique_ptr<TrackTable> table = std::make_unique<TrackTable>();
    std::unique_ptr<PickMap> pickMap = std::make_unique<PickMap>();
    std::unique_ptr<DisplayLayers> layers = std::make_unique<DisplayLayers>();
    std::unique_ptr<CVCanvas> canvas = std::make_unique<CVCanvas>();
    std::unique_ptr<FrameBuffer> grey = std::make_unique<FrameBuffer>();
    std::unique_ptr<float[]> maskPixels = std::make_unique<float[]>(kImageBytes);
    SinkTarget target;

    DisplayState() {
        table->initialise();
        layers->startUp();
        canvas->createSurface(kImageWidth, kImageHeight, &target);
        // The cast wraps at 256 (pixel 20 gets 260 - 256 = 4), and as 13 is odd, any 256 pixels in
        // a row hold every grey value once.
        for (int i = 0; i < kImageBytes; ++i) grey->pixels[i] = uint8_t(i * 13);
        buildMask(*layers, MaskGeometry{}, kCircle, nullptr, maskPixels.get());
    }

    // A new slot of 40 drawable particles spread over the picture.
    void newSlot(uint32_t frame) {
        FrameSlot& slot = table->slots[table->advanceSlot()];
        slot.count = kRecordsPerSlot;
        for (uint32_t i = 0; i < kRecordsPerSlot; ++i) {
            ParticleRecord& r = slot.records[i];
            // Particle 7 starts at column 679 - 640 = 39, row 371; each further frame moves it 3
            // columns and 5 rows, wrapping at the edges.
            r.x = (i * 97 + frame * 3) % kImageWidth;
            r.y = (i * 53 + frame * 5) % kImageHeight;
            r.colour = uint8_t(i % kPaletteSize);
            // Grows by one per frame, like a track that is continued in every slot.
            r.length = 5 + frame;
        }
    }
};

void BM_RenderFrameVideoWithMask40Dots(benchmark::State& state) {
    DisplayState d;
    bool clearOverlays = false;
    uint32_t frame = 0;
    for (auto _ : state) {
        // Filling the slot is inside the timed loop, so its cost counts towards the result.
        d.newSlot(frame++);
        renderFrame(d.grey->pixels, *d.layers, *d.canvas, *d.table, *d.pickMap, clearOverlays, kViewVideo,
                    true);
    }
    benchmark::DoNotOptimize(d.target.sum);
}
// Each repetition calls the function again with a new DisplayState, and only the statistics over
// the nine are printed.
BENCHMARK(BM_RenderFrameVideoWithMask40Dots)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

void BM_BuildMask(benchmark::State& state) {
    DisplayState d;
    MaskGeometry g;
    const MaskPoint point{400, 300};
    int32_t i = 0;
    for (auto _ : state) {
        // The size runs from 150 to 169, so no two builds in a row are alike. It is odd exactly
        // when i is odd, so odd sizes come with the point and even ones without.
        g.outer = 150 + uint32_t(i % 20);  // as while the user drags the size
        buildMask(*d.layers, g, kCircle, (i & 1) ? &point : nullptr, d.maskPixels.get());
        ++i;
    }
    benchmark::DoNotOptimize(d.maskPixels[kImageBytes / 2]);
}
BENCHMARK(BM_BuildMask)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace halvex
