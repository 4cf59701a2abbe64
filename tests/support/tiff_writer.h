#pragma once
// Multi-page TIFF files made by code for the tests and fuzz seeds: each page
// its own size, depth and channels, pixels row by row, top row first.
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace halvex::test {

struct TiffPage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 8;            // 8, 16, or 32 and 64 (floating point)
    uint16_t samples = 1;         // 1 grey, 3 RGB
    std::vector<uint8_t> pixels;  // width * height * samples * bits / 8 bytes, native order
    uint16_t compression = COMPRESSION_NONE;
    std::string description;  // the page's ImageDescription, if any
    float xResolution = 0;    // pixels per unit, written (with no unit) when above 0
    bool thumbnail = false;   // marked as a reduced picture of another page
    uint16_t format = SAMPLEFORMAT_UINT;  // SAMPLEFORMAT_INT: signed; 32- and 64-bit pages are IEEE floats
    uint32_t tile = 0;  // stored in square tiles of this side (a multiple of 16), else in strips
};

// A page whose sample at (x, y) is value(x, y) in every channel: stored as
// a float or double in 32- and 64-bit pages, else as a whole number (two's
// complement where it is negative).
template <typename F>
TiffPage tiffPage(uint32_t width, uint32_t height, uint16_t bits, uint16_t samples, F value) {
    TiffPage p{width, height,
               bits,  samples,
               {},    COMPRESSION_NONE,
               {},    0,
               false, bits >= 32 ? uint16_t(SAMPLEFORMAT_IEEEFP) : uint16_t(SAMPLEFORMAT_UINT)};
    const size_t bytes = bits / 8;
    p.pixels.resize(size_t(width) * height * samples * bytes);
    uint8_t* out = p.pixels.data();
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (uint16_t s = 0; s < samples; ++s, out += bytes) {
                if (bytes == 4) {
                    const float f = float(value(x, y, s));
                    std::memcpy(out, &f, 4);
                    continue;
                }
                if (bytes == 8) {
                    const double d = double(value(x, y, s));
                    std::memcpy(out, &d, 8);
                    continue;
                }
                const uint32_t v = uint32_t(int64_t(value(x, y, s)));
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
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, p.format);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, p.compression);
        if (p.tile > 0) {
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, p.tile);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, p.tile);
        } else {
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16u);
        }
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, p.thumbnail ? FILETYPE_REDUCEDIMAGE : FILETYPE_PAGE);
        if (!p.description.empty()) TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, p.description.c_str());
        if (p.xResolution > 0) {
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, p.xResolution);
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, p.xResolution);
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_NONE);
        }
        const size_t rowBytes = size_t(p.width) * p.samples * p.bits / 8;
        const size_t pixelBytes = size_t(p.samples) * p.bits / 8;
        // Tiles past the picture's edge are padded with zeros.
        for (uint32_t top = 0; p.tile > 0 && top < p.height && ok; top += p.tile)
            for (uint32_t left = 0; left < p.width && ok; left += p.tile) {
                std::vector<uint8_t> tile(size_t(p.tile) * p.tile * pixelBytes, 0);
                for (uint32_t y = top; y < std::min(p.height, top + p.tile); ++y)
                    std::memcpy(&tile[size_t(y - top) * p.tile * pixelBytes],
                                &p.pixels[y * rowBytes + left * pixelBytes],
                                (std::min(p.width, left + p.tile) - left) * pixelBytes);
                ok = TIFFWriteTile(tif, tile.data(), left, top, 0, 0) >= 0;
            }
        std::vector<uint8_t> row(rowBytes);
        for (uint32_t y = 0; p.tile == 0 && y < p.height && ok; ++y) {
            std::memcpy(row.data(), p.pixels.data() + y * rowBytes, rowBytes);
            ok = TIFFWriteScanline(tif, row.data(), y, 0) >= 0;
        }
        ok = ok && TIFFWriteDirectory(tif) == 1;
    }
    TIFFClose(tif);
    return ok;
}

// A stack as ImageJ writes one past 4 GB: a classic TIFF with a single page
// of one strip, whose description "ImageJ=...\nimages=N\n" gives the number
// of pictures, all N stored one after another from the page's pixels. Grey
// pages of one size and depth; `bigEndian` writes "MM" order (ImageJ's
// own), else "II"; `cut` drops that many bytes from the end of the file.
inline bool writeImageJStack(const std::string& path, const std::vector<TiffPage>& pages, bool bigEndian,
                             size_t cut = 0, const std::string& claim = "") {
    if (pages.empty()) return false;
    const TiffPage& p = pages.front();
    std::vector<uint8_t> out;
    auto put = [&](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * (bigEndian ? bytes - 1 - i : i))));
    };
    const std::string description =
        "ImageJ=1.54f\nimages=" + (claim.empty() ? std::to_string(pages.size()) : claim) +
        "\nslices=" + std::to_string(pages.size()) + "\n";
    const int kEntries = p.format == SAMPLEFORMAT_UINT ? 10 : 11;
    const uint32_t ifd = 8, text = ifd + 2 + 12 * kEntries + 4;
    const uint32_t pixels = text + uint32_t(description.size()) + 1;
    const uint32_t bytes = uint32_t(p.width) * p.height * p.bits / 8;
    out.insert(out.end(), {uint8_t(bigEndian ? 'M' : 'I'), uint8_t(bigEndian ? 'M' : 'I')});
    put(42, 2);
    put(ifd, 4);
    put(kEntries, 2);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        put(tag, 2);
        put(type, 2);
        put(count, 4);
        if (type == 3 && count == 1) {  // a SHORT sits in the first two bytes
            put(value, 2);
            put(0, 2);
        } else {
            put(value, 4);
        }
    };
    entry(256, 4, 1, p.width);
    entry(257, 4, 1, p.height);
    entry(258, 3, 1, p.bits);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 1);
    entry(270, 2, uint32_t(description.size()) + 1, text);
    entry(273, 4, 1, pixels);
    entry(277, 3, 1, 1);
    entry(278, 4, 1, p.height);
    entry(279, 4, 1, bytes);
    if (p.format != SAMPLEFORMAT_UINT) entry(339, 3, 1, p.format);
    put(0, 4);
    out.insert(out.end(), description.begin(), description.end());
    out.push_back(0);
    for (const TiffPage& page : pages) {
        if (page.bits != p.bits || page.pixels.size() != bytes) return false;
        for (size_t i = 0; i < page.pixels.size(); i += page.bits / 8) {
            uint64_t v = 0;  // the sample's bytes as a number, put in the file's order
            if (page.bits == 8) v = page.pixels[i];
            if (page.bits == 16) {
                uint16_t w;
                std::memcpy(&w, &page.pixels[i], 2);
                v = w;
            }
            if (page.bits == 32) {
                uint32_t w;
                std::memcpy(&w, &page.pixels[i], 4);
                v = w;
            }
            if (page.bits == 64) std::memcpy(&v, &page.pixels[i], 8);
            put(v, page.bits / 8);
        }
    }
    out.resize(out.size() - std::min(cut, out.size()));
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace halvex::test
