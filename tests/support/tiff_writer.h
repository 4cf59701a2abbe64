#pragma once
// Multi-page TIFF files made by code for the tests and fuzz seeds: each page
// its own size, depth and channels, pixels row by row, top row first.
#include <tiffio.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace halvex::test {

struct TiffPage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 8;            // 8 or 16
    uint16_t samples = 1;         // 1 grey, 3 RGB
    std::vector<uint8_t> pixels;  // width * height * samples * bits / 8 bytes, native order
    uint16_t compression = COMPRESSION_NONE;
};

// A page whose sample at (x, y) is value(x, y) in every channel.
template <typename F>
TiffPage tiffPage(uint32_t width, uint32_t height, uint16_t bits, uint16_t samples, F value) {
    TiffPage p{width, height, bits, samples, {}};
    const size_t bytes = bits / 8;
    p.pixels.resize(size_t(width) * height * samples * bytes);
    uint8_t* out = p.pixels.data();
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (uint16_t s = 0; s < samples; ++s, out += bytes) {
                const uint32_t v = uint32_t(value(x, y, s));
                if (bytes == 1) {
                    *out = uint8_t(v);
                } else {
                    const uint16_t w = uint16_t(v);
                    std::memcpy(out, &w, 2);
                }
            }
    return p;
}

// Writes the pages ("w8" for BigTIFF). False when libtiff refuses.
inline bool writeTiff(const std::string& path, const std::vector<TiffPage>& pages, bool bigTiff = false) {
    TIFF* tif = TIFFOpen(path.c_str(), bigTiff ? "w8" : "w");
    if (!tif) return false;
    bool ok = true;
    for (const TiffPage& p : pages) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bits);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.samples);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, p.compression);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16u);
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        const size_t rowBytes = size_t(p.width) * p.samples * p.bits / 8;
        std::vector<uint8_t> row(rowBytes);
        for (uint32_t y = 0; y < p.height && ok; ++y) {
            std::memcpy(row.data(), p.pixels.data() + y * rowBytes, rowBytes);
            ok = TIFFWriteScanline(tif, row.data(), y, 0) >= 0;
        }
        ok = ok && TIFFWriteDirectory(tif) == 1;
    }
    TIFFClose(tif);
    return ok;
}

}  // namespace halvex::test
