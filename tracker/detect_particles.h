#pragma once
// Ring search around the mask centre and the flood fill that measures blobs.
#include <cstdint>

#include "tracker/geometry.h"
#include "tracker/track_table.h"

namespace halvex {

// image: 640 x 482 bytes, stored bottom row first, values 0/255. Clears the
// pixels it visits; adds to the three accumulators. True when count > 8.
bool fillBlob(uint8_t* image, int32_t row, int32_t column, int32_t& count, int32_t& sumColumns,
              int32_t& sumRows);

// Writes x, y and area of up to 40 accepted blobs into records; returns how
// many. The foreground image is changed (every fill clears its pixels).
uint32_t detectParticles(uint8_t* foreground, const MaskGeometry& mask, ParticleRecord* records);

}  // namespace halvex
