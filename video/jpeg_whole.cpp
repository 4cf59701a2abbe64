#include "video/jpeg_whole.h"

namespace halvex {

bool jpegIsWhole(std::span<const uint8_t> bytes) {
    const size_t n = bytes.size();
    if (n < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return false;
    size_t i = 2;
    while (i + 1 < n) {
        if (bytes[i] != 0xFF) return false;             // not at a marker: the structure is broken
        while (i + 1 < n && bytes[i + 1] == 0xFF) ++i;  // fill bytes
        if (i + 1 >= n) return false;
        const uint8_t marker = bytes[i + 1];
        i += 2;
        if (marker == 0xD9) return true;  // end of image
        // Markers without a segment: restarts, and a stray start of image.
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0xD8 || marker == 0x01) continue;
        if (i + 1 >= n) return false;
        const size_t length = size_t(bytes[i]) << 8 | bytes[i + 1];
        if (length < 2 || length > n - i) return false;  // the segment is cut
        i += length;
        if (marker != 0xDA) continue;
        // A scan's coded data runs to the next marker: an 0xFF that is
        // neither stuffed (0xFF 0x00) nor a restart.
        while (i + 1 < n &&
               !(bytes[i] == 0xFF && bytes[i + 1] != 0x00 && !(bytes[i + 1] >= 0xD0 && bytes[i + 1] <= 0xD7)))
            ++i;
    }
    return false;
}

}  // namespace halvex
