#include "display/render_frame.h"

#include <algorithm>

namespace halvex {

namespace {

// Byte v becomes the grey pixel (v, v, v). Restrict-qualified so that the
// compiler knows the bytes are no pixels and vectorises the loop.
void greyRow(const uint8_t* __restrict src, Pixel* __restrict dst) {
    for (int x = 0; x < kImageWidth; ++x) dst[x] = Pixel(src[x]) * 0x010101u;
}

// Step 2: stored row r of the grey picture shows on display row 479 - r; the
// two display rows below the 480 delivered ones are never written.
void transferGrey(const uint8_t* grey, Layer& picture) {
    for (int r = 0; r < kSourceRows; ++r)
        greyRow(grey + size_t(r) * kImageWidth, picture.px[kSourceRows - 1 - r]);
}

// Step 4: the dots of the latest slot, added to the trails and the pick map.
void drawNewDots(DisplayLayers& layers, const TrackTable& table, PickMap& pickMap) {
    const uint32_t slotIndex = table.currentSlot;
    if (slotIndex >= kSlotCount) return;
    const FrameSlot& slot = table.slots[slotIndex];
    const uint32_t count = std::min(slot.count, kRecordsPerSlot);
    for (uint32_t i = 0; i < count; ++i) {
        const ParticleRecord& rec = slot.records[i];
        // A colour between the palette's end and UNSET names no colour at
        // all; such a record is left out like an uncoloured one.
        if (rec.length < 5 || rec.colour >= UNSET || rec.colour >= kPaletteSize) continue;
        const Rgb& c = table.palette[rec.colour];
        drawTrackDot(layers.trailColours, rec.x, rec.y, rgbPixel(c.red, c.green, c.blue));
        drawTrackDot(layers.trailStencil, rec.x, rec.y, kBlack);
        const int64_t row = int64_t(kImageHeight) - int64_t(rec.y);
        if (row >= 0 && row < kImageHeight && rec.x < uint32_t(kImageWidth))
            pickMap.cells[row][rec.x] = PickCell{slotIndex, i};
    }
}

}  // namespace

void drawTrackDot(Layer& layer, uint32_t x, uint32_t y, Pixel fill) {
    // Box (x - 2, 480 - y) to (x + 2, 484 - y). A dot wholly past the right
    // or top edge draws nothing; leaving it out also keeps the box in int range.
    if (x >= uint32_t(kImageWidth) + 2 || y >= uint32_t(kImageHeight) + 2) return;
    const int cx = int(x), iy = int(y);
    layer.drawEllipse(Box{cx - 2, 480 - iy, cx + 2, 484 - iy}, fill, fill, 2);
}

void renderFrame(const uint8_t* grey, DisplayLayers& layers, CVCanvas& canvas, const TrackTable& table,
                 PickMap& pickMap, bool& clearOverlays, int32_t viewMode, bool showMask) {
    if (clearOverlays) {
        clearOverlays = false;
        layers.trailColours.fill(kBlack);
        layers.selectedTrackPicture.fill(kBlack);
        layers.trailStencil.fill(kWhite);
        pickMap.clear();
    }

    if (grey != nullptr) transferGrey(grey, layers.framePicture);

    Layer& out = canvas.surface();
    out.copyFrom(layers.framePicture);

    drawNewDots(layers, table, pickMap);

    switch (viewMode) {
        case kViewVideo:
            out.andWith(layers.trailStencil);
            out.orWith(layers.trailColours);
            if (showMask) out.andWith(layers.maskStencil);
            break;
        case kViewTracker:
            if (showMask) out.orWith(layers.maskOverlay);
            out.orWith(layers.trailColours);
            break;
        case kViewSelectedTrack:
            out.copyFrom(layers.selectedTrackPicture);
            break;
        default:
            break;  // no such tab: the frame alone
    }

    canvas.present();
}

}  // namespace halvex
