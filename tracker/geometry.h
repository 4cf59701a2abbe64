#pragma once
// Sizes of the working pictures shared by every layer of the program.
#include <cstdint>

#include "base/picture_size.h"

namespace halvex {

// Working images count rows from the bottom, the screen from the top.
constexpr int displayRowOf(int imageRow) { return kImageHeight - imageRow; }
constexpr int imageRowOf(int displayRow) { return kImageHeight - displayRow; }

// A grey picture of 640 x 482 bytes, stored bottom row first.
struct FrameBuffer {
    alignas(64) uint8_t pixels[kImageBytes] = {};
};

// The region that the user's mask admits, as the ring search reads it.
struct MaskGeometry {
    int32_t centreX = 322;  // column
    int32_t centreY = 281;  // display row (from the top)
    uint32_t outer = 160;   // half size of the shape
    uint32_t inner = 40;    // half size of the hole
    int32_t innerOn = 1;    // 1 when the hole is cut
};

// Local wall-clock time of a tick, the layout of a slot's time stamp.
struct TickTime {
    uint16_t year = 0, month = 0, dayOfWeek = 0, day = 0;
    uint16_t hour = 0, minute = 0, second = 0, millisecond = 0;
};

}  // namespace halvex
