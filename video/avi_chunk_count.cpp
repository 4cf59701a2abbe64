/*
 * Steps over top-level RIFF chunks by their size fields until idx1 turns up, then reads that index
 * in fixed blocks and counts entries whose id holds the stream's two digits followed by d or D.
 */
#include "video/avi_chunk_count.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace halvex {
namespace {

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Top-level chunks looked at before giving up on finding idx1.
constexpr int kMaxTopLevelChunks = 64;
constexpr size_t kEntryBytes = 16;
constexpr size_t kEntriesPerRead = 4096;

}  // namespace

std::optional<uint32_t> countIndexedChunks(std::istream& in, int stream) {
    if (stream < 0 || stream > 99) return std::nullopt;
    const char tens = char('0' + stream / 10);
    const char ones = char('0' + stream % 10);
    // A fail state left by an earlier read would make the seek do nothing.
    in.clear();
    in.seekg(12, std::ios::beg);  // past "RIFF" size "AVI "
    for (int i = 0; i < kMaxTopLevelChunks && in; ++i) {
        uint8_t head[8];
        if (!in.read(reinterpret_cast<char*>(head), 8)) return std::nullopt;
        const uint32_t size = le32(head + 4);
        if (std::memcmp(head, "idx1", 4) != 0) {
            // RIFF leaves the pad byte of an odd-sized chunk out of its size, so size 5 skips 6
            // bytes.
            in.seekg(std::streamoff(size) + (size & 1), std::ios::cur);
            continue;
        }
        uint32_t count = 0;
        // Stays at 64 KiB whatever size the chunk claims.
        std::vector<uint8_t> block(kEntriesPerRead * kEntryBytes);
        for (uint64_t left = size / kEntryBytes; left > 0;) {
            const size_t n = size_t(std::min<uint64_t>(left, kEntriesPerRead));
            in.read(reinterpret_cast<char*>(block.data()), std::streamsize(n * kEntryBytes));
            const size_t got = size_t(in.gcount()) / kEntryBytes;
            for (size_t e = 0; e < got; ++e) {
                const uint8_t* id = block.data() + e * kEntryBytes;
                // Stream 1 matches 01dc and 01db but not 01wb; the entry's length is not looked
                // at, so empty chunks count.
                if (id[0] == tens && id[1] == ones && (id[2] == 'd' || id[2] == 'D')) ++count;
            }
            if (got < n) break;  // the index is cut: count what it holds
            left -= n;
        }
        return count;
    }
    return std::nullopt;
}

}  // namespace halvex
