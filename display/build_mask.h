#pragma once
// Rebuilds the mask pictures and the float MaskImage from the settings.
#include <cstdint>

#include "display/display_layers.h"
#include "tracker/geometry.h"

namespace halvex {

enum MaskShape : int32_t { kSquare = 0, kCircle = 1 };

struct MaskPoint {
    int32_t x, y;  // picture coordinates
};

// maskPixels: 640 x 482 floats; row k holds display row 481 - k as the raw
// bits of maskStencil (white = 0x00FFFFFF, a tiny positive float).
void buildMask(DisplayLayers& layers, const MaskGeometry& geometry, int32_t maskShape,
               const MaskPoint* freeHandPoint, float* maskPixels);

}  // namespace halvex
