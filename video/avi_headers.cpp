/*
 * Reads an AVI file's picture size, frame counts, rate and video format bytes straight from its
 * RIFF chunks. readAviHeaders checks the 12-byte file head, skips top-level chunks until the hdrl
 * list, loads that list whole and hands it to parseHeaderList. That walks it with forEachChunk,
 * and again inside each strl list, to fill one AviHeaders. The stream must stand at the start of
 * the file, since reading begins at its current position.
 */
#include "video/avi_headers.h"

#include <cstring>

namespace halvex {
namespace {

// The header list sits near the start of every file; anything larger than
// this is not a header list a writer would produce.
constexpr uint32_t kMaxHeaderList = 16u << 20;
// Chunks (JUNK and the like) tolerated before the header list.
constexpr int kMaxChunksBeforeHeaders = 64;

uint32_t le32(const uint8_t* p) {
    // Widened before shifting: a top byte of 0x80 or more shifted by 24 would overflow a signed
    // int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool is(const uint8_t* p, const char (&id)[5]) { return std::memcmp(p, id, 4) == 0; }

// One chunk inside a list: id, payload, and the offset of the next chunk.
struct Chunk {
    const uint8_t* id;
    // Views the caller's list without copying, so it must not outlive that buffer.
    std::span<const uint8_t> body;
};

// Iterates the chunks of `list`, stopping at the first one whose header or
// declared size does not fit.
template <typename F>
void forEachChunk(std::span<const uint8_t> list, F&& f) {
    size_t at = 0;
    while (list.size() - at >= 8) {
        const uint8_t* head = list.data() + at;
        const uint32_t size = le32(head + 4);
        if (size > list.size() - at - 8) return;
        if (!f(Chunk{head, list.subspan(at + 8, size)})) return;
        // Bodies are padded to even length and size leaves the pad out: a 5-byte body advances by
        // 14. If the last pad is absent, at lands one past the end, and returning keeps the
        // unsigned subtraction above from wrapping.
        at += 8 + size + (size & 1);
        if (at > list.size()) return;
    }
}

bool readExactly(std::istream& in, uint8_t* to, size_t n) {
    in.read(reinterpret_cast<char*>(to), std::streamsize(n));
    return in.gcount() == std::streamsize(n);
}

}  // namespace

AviHeaderStatus parseHeaderList(std::span<const uint8_t> hdrl, AviHeaders& out) {
    out = AviHeaders{};
    bool haveMain = false;
    int streams = 0;
    forEachChunk(hdrl, [&](const Chunk& c) {
        if (is(c.id, "avih") && c.body.size() >= 40) {
            out.totalFrames = le32(c.body.data() + 16);
            out.width = le32(c.body.data() + 32);
            out.height = le32(c.body.data() + 36);
            haveMain = true;
        } else if (is(c.id, "LIST") && c.body.size() >= 4 && is(c.body.data(), "strl")) {
            // Non-video lists count too: with audio first, the video stream gets index 1.
            const int number = streams++;
            if (out.streamIndex >= 0) return true;
            bool video = false;
            forEachChunk(c.body.subspan(4), [&](const Chunk& s) {
                if (is(s.id, "strh") && s.body.size() >= 36 && is(s.body.data(), "vids")) {
                    video = true;
                    out.scale = le32(s.body.data() + 20);
                    out.rate = le32(s.body.data() + 24);
                    out.length = le32(s.body.data() + 32);
                } else if (is(s.id, "strf")) {
                    // Kept provisionally, as strf may precede strh; cleared below if the stream is
                    // not video.
                    out.format.assign(s.body.begin(), s.body.end());
                }
                return true;
            });
            if (video) {
                out.streamIndex = number;
            } else {
                out.format.clear();
            }
        }
        return true;
    });
    if (!haveMain) return AviHeaderStatus::kNotAvi;
    return out.streamIndex >= 0 ? AviHeaderStatus::kOk : AviHeaderStatus::kNoVideo;
}

AviHeaderStatus readAviHeaders(std::istream& in, AviHeaders& out) {
    uint8_t head[12];
    if (!readExactly(in, head, 12) || !is(head, "RIFF") || !is(head + 8, "AVI ")) {
        return AviHeaderStatus::kNotAvi;
    }
    for (int i = 0; i < kMaxChunksBeforeHeaders; ++i) {
        uint8_t chunk[12];
        if (!readExactly(in, chunk, 8)) return AviHeaderStatus::kNotAvi;
        const uint32_t size = le32(chunk + 4);
        if (is(chunk, "LIST") && size >= 4) {
            if (!readExactly(in, chunk + 8, 4)) return AviHeaderStatus::kNotAvi;
            if (is(chunk + 8, "hdrl")) {
                // Bounded before allocating, because the size comes from the file.
                if (size - 4 > kMaxHeaderList) return AviHeaderStatus::kNotAvi;
                std::vector<uint8_t> list(size - 4);
                if (!readExactly(in, list.data(), list.size())) return AviHeaderStatus::kNotAvi;
                return parseHeaderList(list, out);
            }
            // The list type is already consumed: size 101 skips 97 bytes plus one pad.
            in.seekg(std::streamoff(size - 4 + (size & 1)), std::ios::cur);
        } else {
            in.seekg(std::streamoff(size) + (size & 1), std::ios::cur);
        }
        if (!in) return AviHeaderStatus::kNotAvi;
    }
    return AviHeaderStatus::kNotAvi;
}

}  // namespace halvex
