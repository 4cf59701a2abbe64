#pragma once
// Sizes and header bytes of the packed DIBs the file source hands out.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace halvex {

// Frames beyond these limits are refused outright, whatever their headers
// say, so that a few bytes of lying header cannot ask for gigabytes. The
// largest frame the source accepts, 4095 x 4095 at 32 bits, fits.
constexpr int32_t kMaxDibSide = 16384;
constexpr size_t kMaxDibBytes = size_t(64) << 20;

struct DibLayout {
    int32_t width = 0;
    int32_t height = 0;  // negative: rows stored top row first
    uint16_t bitCount = 0;
    uint32_t tableEntries = 0;  // colour table entries (8-bit frames only)
    uint32_t clrUsed = 0;       // as the header states it: 0 for a full table of 256
    size_t rowBytes = 0;        // padded to a multiple of 4
    size_t pixelBytes = 0;      // rowBytes x rows

    size_t pixelOffset() const { return 40 + 4 * size_t(tableEntries); }
    size_t totalBytes() const { return pixelOffset() + pixelBytes; }
};

// Layout of the frames of an uncompressed stream of 8, 16, 24 or 32 bits
// whose rows are stored as they are, from the stream's format (strf). False
// for every other format: those frames go through a decoder.
bool rawDibLayout(std::span<const uint8_t> format, DibLayout& out);

// Layout of a decoded frame handed on as 24-bit rows, bottom row first.
// False when a side is 0 or the frame is beyond the limits.
bool bgrDibLayout(int32_t width, int32_t height, DibLayout& out);

// Writes the 40-byte header and the colour table (taken from the table that
// follows the header in `format`, entries it lacks left 0) to the start of `dib`,
// which holds at least layout.pixelOffset() bytes.
void writeDibHead(const DibLayout& layout, std::span<const uint8_t> format, uint8_t* dib);

}  // namespace halvex
