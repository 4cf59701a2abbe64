#pragma once
// A small writer of AVI files with one video stream: uncompressed DIB rows of
// any depth, or already-compressed frames tagged with their fourcc. Every
// header number can be set on its own, so that fixtures can state sizes and
// lengths that disagree with the frames they carry.
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace halvex {

constexpr uint32_t fourcc(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

// Bytes of one stored DIB row: width x bits, padded to a multiple of 4.
size_t dibRowBytes(int32_t width, uint16_t bitCount);

struct AviFormat {
    int32_t width = 640;
    int32_t height = 480;  // negative: rows stored top row first
    uint16_t bitCount = 8;
    uint32_t compression = 0;  // biCompression; a fourcc such as "MJPG" for compressed frames
    uint32_t rate = 25;
    uint32_t scale = 1;
    std::vector<uint32_t> palette;  // colour table entries 0x00RRGGBB (stored blue, green, red, 0)
    uint32_t clrUsed = 0;           // biClrUsed as written, whatever the palette holds
    bool index = true;              // write an idx1 chunk

    // Headers that may disagree with the frames.
    std::optional<uint32_t> length;      // strh length and avih total frames (default: frames written)
    std::optional<uint32_t> fileWidth;   // avih width (default: width)
    std::optional<uint32_t> fileHeight;  // avih height (default: |height|)
    uint32_t streamType = fourcc("vids");
};

// Palette of 256 grey entries (i, i, i).
std::vector<uint32_t> greyPalette();

// Writes the file sequentially to a seekable stream: headers first, frames as
// they come, sizes patched and the index appended by finish().
class AviWriter {
public:
    // `frameCount` is the number of frames that will be added: the header
    // lengths default to it.
    AviWriter(std::ostream& out, const AviFormat& format, uint32_t frameCount);
    // `keyFrame` marks the frame as one decoding can start at (idx1 flag).
    void addFrame(std::span<const uint8_t> bytes, bool keyFrame = true);
    void finish();

private:
    struct IndexEntry {
        uint32_t offset;
        uint32_t size;
        bool keyFrame;
    };
    std::ostream& out_;
    AviFormat format_;
    std::streamoff riffSizeAt_ = 0;
    std::streamoff moviSizeAt_ = 0;
    std::streamoff moviStart_ = 0;  // position of the "movi" fourcc
    uint32_t chunkId_ = 0;
    std::vector<IndexEntry> index_;
};

// The whole file in memory. `keyFrames` flags each frame (empty: all are key frames).
std::vector<uint8_t> makeAvi(const AviFormat& format, const std::vector<std::vector<uint8_t>>& frames,
                             const std::vector<bool>& keyFrames = {});

// Writes bytes to a file; false when it cannot.
bool writeBytes(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace halvex
