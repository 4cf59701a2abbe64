#pragma once
// A display as the window holds it: layers, canvas, track table and pick map,
// all on the heap like the real state.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "display/build_mask.h"
#include "display/cv_canvas.h"
#include "display/display_layers.h"
#include "display/render_frame.h"
#include "tracker/track_table.h"

namespace halvex::test {

// Counts what present() hands to the screen.
struct RecordingTarget : PresentTarget {
    int shows = 0;
    const Layer* last = nullptr;
    void show(const Layer& canvas) override {
        ++shows;
        last = &canvas;
    }
};

class DisplayFixture : public ::testing::Test {
protected:
    void SetUp() override {
        table->initialise();
        layers->startUp();
        canvas->createSurface(kImageWidth, kImageHeight, &target);
    }

    void render(int32_t viewMode, bool showMask) {
        renderFrame(grey->pixels, *layers, *canvas, *table, *pickMap, clearOverlays, viewMode, showMask);
    }

    // Appends a record to the current slot; returns its index.
    uint32_t addRecord(uint32_t x, uint32_t y, uint8_t colour, uint32_t length) {
        FrameSlot& slot = table->slots[table->currentSlot];
        ParticleRecord& r = slot.records[slot.count];
        r = ParticleRecord{};
        r.x = x;
        r.y = y;
        r.colour = colour;
        r.length = length;
        r.missed = 1;
        r.next = r.prev = UNSET;
        return slot.count++;
    }

    void makeMask(const MaskGeometry& g, int32_t shape = kCircle, const MaskPoint* point = nullptr) {
        buildMask(*layers, g, shape, point, maskPixels.data());
    }

    // The MaskImage cell that shows display row d, column x.
    float maskAt(int x, int d) const { return maskPixels[size_t(kImageHeight - 1 - d) * kImageWidth + x]; }

    Pixel shown(int x, int d) const { return canvas->surface().px[d][x]; }

    static Pixel paletteColour(const Rgb& c) { return rgbPixel(c.red, c.green, c.blue); }

    std::unique_ptr<TrackTable> table = std::make_unique<TrackTable>();
    std::unique_ptr<PickMap> pickMap = std::make_unique<PickMap>();
    std::unique_ptr<DisplayLayers> layers = std::make_unique<DisplayLayers>();
    std::unique_ptr<CVCanvas> canvas = std::make_unique<CVCanvas>();
    std::unique_ptr<FrameBuffer> grey = std::make_unique<FrameBuffer>();
    std::vector<float> maskPixels = std::vector<float>(size_t(kImageBytes), -1.0f);
    RecordingTarget target;
    bool clearOverlays = false;
};

}  // namespace halvex::test
