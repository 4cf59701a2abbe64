#include "display/build_mask.h"

#include <algorithm>
#include <cstring>

namespace halvex {

namespace {

// Box edges are kept within this range so that the int arithmetic of the
// drawing never overflows. The mouse places centres on the picture and sizes
// come from distances on it, so only absurd settings ever reach the limit.
constexpr int64_t kEdgeLimit = int64_t(1) << 30;

Box boxAround(int64_t cx, int64_t cy, int64_t half) {
    auto edge = [](int64_t v) { return int(std::clamp(v, -kEdgeLimit, kEdgeLimit)); };
    return Box{edge(cx - half), edge(cy - half), edge(cx + half), edge(cy + half)};
}

void drawShape(Layer& layer, int32_t maskShape, const Box& box, Pixel fill, Pixel pen) {
    if (maskShape == kCircle)
        layer.drawEllipse(box, fill, pen, 1);
    else
        layer.drawRectangle(box, fill, pen, 1);
}

}  // namespace

void buildMask(DisplayLayers& layers, const MaskGeometry& geometry, int32_t maskShape,
               const MaskPoint* freeHandPoint, float* maskPixels) {
    const Box outer = boxAround(geometry.centreX, geometry.centreY, geometry.outer);
    const Box hole = boxAround(geometry.centreX, geometry.centreY, geometry.inner);
    const bool holeOn = geometry.innerOn == 1;
    const Box disc = freeHandPoint != nullptr ? boxAround(freeHandPoint->x, freeHandPoint->y, 5) : Box{};

    // 1. Free-hand erasing.
    if (freeHandPoint != nullptr) layers.freeHandErase.drawEllipse(disc, kBlack, kBlack, 1);

    // 2. White where the mask admits.
    Layer& stencil = layers.maskStencil;
    stencil.fill(kBlack);
    drawShape(stencil, maskShape, outer, kWhite, kBlack);
    if (holeOn) drawShape(stencil, maskShape, hole, kBlack, kBlack);
    stencil.andWith(layers.freeHandErase);

    // 3. The free-hand spot as the "Tracker" view shows it.
    if (freeHandPoint != nullptr) layers.freeHandMarks.drawEllipse(disc, kGrey, kGrey, 1);

    // 4. Grey outside the admitted region.
    Layer& overlay = layers.maskOverlay;
    overlay.drawRectangle(Box{0, 0, kImageWidth, kImageHeight}, kGrey, kBlack, 1);
    drawShape(overlay, maskShape, outer, kBlack, kBlack);
    if (holeOn) drawShape(overlay, maskShape, hole, kGrey, kBlack);
    overlay.orWith(layers.freeHandMarks);

    // 5. The stencil's raw bits, bottom display row first: the float image
    // counts rows from the bottom like every working image. White, 0x00FFFFFF,
    // reads as a small positive float; black as 0.
    if (maskPixels == nullptr) return;
    constexpr size_t kRowBytes = sizeof(Pixel) * kImageWidth;
    static_assert(sizeof(float) == sizeof(Pixel));
    for (int k = 0; k < kImageHeight; ++k)
        std::memcpy(maskPixels + size_t(k) * kImageWidth, stencil.px[kImageHeight - 1 - k], kRowBytes);
}

}  // namespace halvex
