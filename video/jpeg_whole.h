#pragma once
// Whether a JPEG file holds its whole picture. A file cut while it was
// written (the camera's program stopped, the disk filled) still decodes:
// the codec fills what is missing with grey, and a picture made up in part
// would be measured as if it were whole. Its markers tell: a whole JPEG's
// segments, each of the length it states, and its scans, each running to
// the next marker, reach the end-of-image marker.
#include <cstddef>
#include <cstdint>
#include <span>

namespace halvex {

// True when `bytes` reach a JPEG's end-of-image marker through its segments
// and scans; false when they stop before it (or are not a JPEG at all).
bool jpegIsWhole(std::span<const uint8_t> bytes);

}  // namespace halvex
