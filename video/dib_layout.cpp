/*
 * Works out the row, pixel and total sizes of a packed DIB, refusing oversized ones, and writes
 * its header and colour table. Both layout functions check the sides before finish multiplies
 * them, so the products stay in range. writeDibHead then takes a filled layout and leaves the
 * pixel rows to its caller.
 */
#include "video/dib_layout.h"

#include <algorithm>
#include <cstring>

namespace halvex {
namespace {

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

constexpr uint32_t kDibTag = 0x20424944;  // "DIB ": another name for uncompressed rows

bool sideFits(int64_t side) { return side >= 1 && side <= kMaxDibSide; }

// Rounds each row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, so 16 bytes. A false
// result still leaves the layout filled in.
bool finish(DibLayout& l) {
    l.rowBytes = (size_t(l.width) * l.bitCount + 31) / 32 * 4;
    l.pixelBytes = l.rowBytes * size_t(l.height < 0 ? -int64_t(l.height) : l.height);
    return l.totalBytes() <= kMaxDibBytes;
}

}  // namespace

bool rawDibLayout(std::span<const uint8_t> format, DibLayout& out) {
    if (format.size() < 40) return false;
    const int32_t width = int32_t(le32(format.data() + 4));
    const int32_t height = int32_t(le32(format.data() + 8));
    const uint16_t bits = uint16_t(format[14] | format[15] << 8);
    const uint32_t compression = le32(format.data() + 16);
    const uint32_t clrUsed = le32(format.data() + 32);
    if (compression != 0 && compression != kDibTag) return false;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    // Widening before negating keeps a height of INT32_MIN from overflowing.
    if (!sideFits(width) || !sideFits(height < 0 ? -int64_t(height) : height)) return false;
    out = DibLayout{};
    out.width = width;
    out.height = height;
    out.bitCount = bits;
    // A table of more than 256 entries cannot be indexed by a byte.
    out.tableEntries = bits == 8 ? (clrUsed == 0 ? 256 : std::min<uint32_t>(clrUsed, 256)) : 0;
    // A count of 300 becomes 256 here, while 0 stays 0 although the table then has 256 entries.
    out.clrUsed = bits == 8 && clrUsed != 0 ? out.tableEntries : 0;
    return finish(out);
}

bool bgrDibLayout(int32_t width, int32_t height, DibLayout& out) {
    if (!sideFits(width) || !sideFits(height)) return false;
    out = DibLayout{};
    out.width = width;
    out.height = height;
    out.bitCount = 24;
    return finish(out);
}

void writeDibHead(const DibLayout& l, std::span<const uint8_t> format, uint8_t* dib) {
    std::memset(dib, 0, l.pixelOffset());
    put32(dib, 40);
    put32(dib + 4, uint32_t(l.width));
    put32(dib + 8, uint32_t(l.height));
    dib[12] = 1;  // planes
    dib[14] = uint8_t(l.bitCount);
    dib[15] = uint8_t(l.bitCount >> 8);
    // Compression stays 0: rows are handed on uncompressed whatever the file held.
    put32(dib + 20, uint32_t(l.pixelBytes));
    put32(dib + 32, l.clrUsed);
    if (l.tableEntries == 0 || format.size() < 40) return;
    // The table follows the header, whose own size (biSize) may exceed 40.
    const size_t tableAt = std::max<size_t>(std::min<size_t>(le32(format.data()), format.size()), 40);
    // tableAt is at most format.size(), so the subtraction cannot wrap; a 60-byte format with a
    // biSize of 40 gives 5 entries, and the rest stay zero.
    const size_t entries = std::min<size_t>(l.tableEntries, (format.size() - tableAt) / 4);
    std::memcpy(dib + 40, format.data() + tableAt, 4 * entries);
}

}  // namespace halvex
