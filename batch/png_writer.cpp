/*
 * Turns a Layer into the bytes of a PNG in memory, then writes them to disk in one go. encodePng
 * lays the pixels out as rows, compresses them as a whole and wraps the result in chunks. writePng
 * calls it before it opens the file, so a failed compression leaves a file already at that path
 * untouched; an empty vector is how that failure is passed on.
 */
#include "batch/png_writer.h"

#include "base/c_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <zlib.h>

namespace halvex {

namespace {

void putBigEndian(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// Length, type, data and the CRC of type and data.
void putChunk(std::vector<uint8_t>& out, const char (&type)[5], const uint8_t* data, size_t size) {
    // The length counts the data alone: IHDR states 13 though the whole chunk takes 25 bytes.
    putBigEndian(out, uint32_t(size));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    if (size > 0) out.insert(out.end(), data, data + size);
    // Type and data already lie side by side in out, so one pass from typeAt covers both and
    // leaves the length field out.
    const uLong crc = crc32(0L, out.data() + typeAt, uInt(4 + size));
    putBigEndian(out, uint32_t(crc));
}

}  // namespace

std::vector<uint8_t> encodePng(const Layer& picture) {
    // Rows of filter type 0 (none) followed by red, green, blue per pixel.
    constexpr size_t kRowBytes = 1 + 3 * size_t(kImageWidth);
    std::vector<uint8_t> raw(kRowBytes * kImageHeight);
    for (int y = 0; y < kImageHeight; ++y) {
        uint8_t* row = raw.data() + size_t(y) * kRowBytes;
        row[0] = 0;
        for (int x = 0; x < kImageWidth; ++x) {
            const Pixel p = picture.px[y][x];
            // Byte 0 of the row is the filter type, so pixel 1 fills bytes 4 to 6.
            row[1 + 3 * x] = uint8_t(p >> 16);
            row[2 + 3 * x] = uint8_t(p >> 8);
            row[3 + 3 * x] = uint8_t(p);
        }
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    // compress2 replaces packedSize, the worst-case bound, with the real length; the IDAT chunk
    // must use that and not packed.size().
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    putBigEndian(header, kImageWidth);
    putBigEndian(header, kImageHeight);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter set, no interlace
    putChunk(png, "IHDR", header.data(), header.size());
    putChunk(png, "IDAT", packed.data(), packedSize);
    putChunk(png, "IEND", nullptr, 0);
    return png;
}

Status writePng(const Layer& picture, const std::string& path) {
    const std::vector<uint8_t> png = encodePng(picture);
    if (png.empty()) return Status::failure("could not compress the snapshot");
    CFile file(path, "wb");
    if (!file.isOpen()) return Status::failure("cannot write " + path + ": " + std::strerror(file.error()));
    file.write(png.data(), png.size());
    if (const int error = file.close())
        return Status::failure("could not write " + path + ": " + std::strerror(error));
    return Status::success();
}

}  // namespace halvex
