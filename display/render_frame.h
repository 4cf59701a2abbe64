#pragma once
// Builds and shows the picture of one tick.
#include <cstdint>

#include "display/cv_canvas.h"
#include "display/display_layers.h"
#include "tracker/track_table.h"

namespace halvex {

enum ViewMode : int32_t { kViewVideo = 0, kViewTracker = 1, kViewSelectedTrack = 2 };

// The dot of a tracked particle at (x, y) (image row), centred on display
// row 482 - y, in the given layer.
void drawTrackDot(Layer& layer, uint32_t x, uint32_t y, Pixel fill);

// grey: 640 columns, stride 640, stored bottom row first (stored row r shows
// on display row 479 - r; rows 480 and 481 of framePicture stay black).
void renderFrame(const uint8_t* grey, DisplayLayers& layers, CVCanvas& canvas, const TrackTable& table,
                 PickMap& pickMap, bool& clearOverlays, int32_t viewMode, bool showMask);

}  // namespace halvex
