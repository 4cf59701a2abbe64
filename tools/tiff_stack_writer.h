#pragma once
// Writes a multi-page grey TIFF, one page per frame, the way microscope
// cameras store a recording: uncompressed, 8 or 16 bits per sample, pages
// marked as pages of one document. Stacks that would pass 4 GB are written as
// BigTIFF. Nothing in the file depends on the time or the library's version.
#include <cstdint>
#include <string>

#include "base/status.h"

struct tiff;

namespace halvex {

class TiffStackWriter {
public:
    TiffStackWriter() = default;
    ~TiffStackWriter();
    TiffStackWriter(const TiffStackWriter&) = delete;
    TiffStackWriter& operator=(const TiffStackWriter&) = delete;

    // `bits` is 8 or 16; `pages` is the number of pages that will be added.
    Status open(const std::string& path, int width, int height, int bits, uint32_t pages);
    // One picture, top row first, rows packed: bytes for 8 bits, native
    // 16-bit samples for 16.
    Status addPage(const void* samples);
    Status finish();

private:
    tiff* file_ = nullptr;
    std::string path_;
    int width_ = 0, height_ = 0, bits_ = 8;
    uint32_t pages_ = 0, written_ = 0;
};

}  // namespace halvex
