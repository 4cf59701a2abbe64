#pragma once
// Test support for the video tests: a scratch folder, DIBs and AVI files made
// by code, and compressed frames from libavcodec's own encoders.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/avi_writer.h"
#include "video/frame_dib.h"

namespace halvex::test {

// A fresh folder, removed with everything in it when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // Writes the bytes as `name` and returns its path.
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const;

private:
    std::string dir_;
};

// A packed DIB: 40-byte header, `table` entries (0x00RRGGBB), then `pixels`.
std::vector<uint8_t> makeDib(int32_t width, int32_t height, uint16_t bitCount, uint32_t clrUsed,
                             const std::vector<uint32_t>& table, const std::vector<uint8_t>& pixels);
inline FrameDib dibOf(const std::vector<uint8_t>& bytes) { return {bytes.data(), bytes.size()}; }

// Stored rows of a frame whose every byte is `value`.
std::vector<uint8_t> filledFrame(const AviFormat& f, uint8_t value);

// Frames compressed by libavcodec, in decoding order.
struct Encoded {
    std::vector<std::vector<uint8_t>> packets;
    std::vector<bool> keyFrames;
};
// `luma(frame, row)` gives the grey of each picture row (top row first);
// chroma stays neutral. codecName: "mjpeg" or "mpeg4" (with B-frames and
// closed groups of `gop` frames). Empty packets when the encoder is missing.
Encoded encodeGrey(const char* codecName, int width, int height, int frames, int gop,
                   int (*luma)(int frame, int row));

}  // namespace halvex::test
