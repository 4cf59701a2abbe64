#include "video/convert_dib_to_frame.h"

#include "base/picture_size.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

namespace halvex {
namespace {

constexpr int kColumns = kImageWidth;
constexpr int kRows = kSourceRows;  // rows a source fills
constexpr int kBufferRows = kImageHeight;

struct GreyTable {
    std::array<uint8_t, 256> grey;
    bool identity;  // a grey colour table, the usual case: the bytes are the greys
};

// Grey of each 8-bit index through frame 0's colour table. An index beyond
// that table (or with no frame 0 at all) stands for its own grey value.
GreyTable greyTable(const FrameDib& first) {
    GreyTable t{};
    uint32_t entries = 0;
    if (first && first.bitCount() == 8) {
        entries = first.clrUsed() == 0 ? 256 : std::min<uint32_t>(first.clrUsed(), 256);
        entries = uint32_t(std::min<size_t>(entries, (first.size - 40) / 4));
    }
    t.identity = true;
    for (uint32_t v = 0; v < 256; ++v) {
        t.grey[v] = uint8_t(v);
        if (v < entries) {
            const uint8_t* e = first.data + 40 + 4 * v;  // blue, green, red, 0
            t.grey[v] = uint8_t((e[0] + e[1] + e[2]) / 3);
        }
        t.identity = t.identity && t.grey[v] == v;
    }
    return t;
}

#if CV_SIMD128
// Sixteen pixels at a time: channels split, summed in 16 bits and divided by
// 3 exactly as (s * 0xAAAB) >> 17, which holds for every 16-bit s.
// Returns the number of pixels done; the rest is left to the plain loop.
size_t greyRowVector(const uint8_t* src, int bytes, size_t count, uint8_t* dst) {
    const cv::v_uint16x8 third = cv::v_setall_u16(0xAAAB);
    auto divide = [&](const cv::v_uint16x8& sum) { return cv::v_mul_hi(sum, third) >> 1; };
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        cv::v_uint8x16 c0, c1, c2, c3;
        cv::v_uint16x8 lo, hi, l1, h1, l2, h2;
        if (bytes == 2) {
            cv::v_load_deinterleave(src + 2 * i, c0, c1);
            cv::v_expand(c0, lo, hi);
            cv::v_expand(c1, l1, h1);
            lo += l1;
            hi += h1;
        } else {
            if (bytes == 3) {
                cv::v_load_deinterleave(src + 3 * i, c0, c1, c2);
            } else {
                cv::v_load_deinterleave(src + 4 * i, c0, c1, c2, c3);  // the fourth byte is not a colour
            }
            cv::v_expand(c0, lo, hi);
            cv::v_expand(c1, l1, h1);
            cv::v_expand(c2, l2, h2);
            lo += l1 + l2;
            hi += h1 + h2;
        }
        cv::v_store(dst + i, cv::v_pack(divide(lo), divide(hi)));
    }
    return i;
}
#endif

// Grey values of `count` pixels of `bytes` bytes each.
void greyRow(const uint8_t* src, int bytes, size_t count, const GreyTable& table, uint8_t* dst) {
#if CV_SIMD128
    if (bytes > 1) {
        const size_t done = greyRowVector(src, bytes, count, dst);
        src += done * bytes;
        dst += done;
        count -= done;
    }
#endif
    switch (bytes) {
        case 1:
            if (table.identity) {
                std::memcpy(dst, src, count);
            } else {
                for (size_t i = 0; i < count; ++i) dst[i] = table.grey[src[i]];
            }
            break;
        case 2:
            for (size_t i = 0; i < count; ++i, src += 2) dst[i] = uint8_t((src[0] + src[1]) / 3);
            break;
        case 3:
            for (size_t i = 0; i < count; ++i, src += 3) dst[i] = uint8_t((src[0] + src[1] + src[2]) / 3);
            break;
        case 4:  // the fourth byte is not a colour
            for (size_t i = 0; i < count; ++i, src += 4) dst[i] = uint8_t((src[0] + src[1] + src[2]) / 3);
            break;
    }
}

bool enoughBytes(const FrameDib& dib, uint32_t pixelOffset, size_t need) {
    return pixelOffset <= dib.size && dib.size - pixelOffset >= need;
}

// 640 columns of at most 482 rows, or 320 columns of at most 241 rows as
// 2 x 2 blocks: pixels packed one after another, the file's bottom-up row
// order kept.
void placeAsIs(const FrameDib& current, const GreyTable& table, int bytes, uint32_t pixelOffset,
               uint8_t* frameBuffer) {
    const int width = current.width();
    const int height = current.height();
    if (bytes == 0) {  // no grey for this depth: black
        if (width == kColumns) {
            std::memset(frameBuffer, 0, size_t(width) * height);
        } else {
            for (int y = 0; y < height; ++y) std::memset(frameBuffer + 2 * y * kColumns, 0, 2 * kColumns);
        }
        return;
    }
    if (!enoughBytes(current, pixelOffset, size_t(width) * height * bytes)) return;
    const uint8_t* src = current.data + pixelOffset;
    if (width == kColumns) {
        greyRow(src, bytes, size_t(width) * height, table, frameBuffer);
        return;
    }
    std::array<uint8_t, kColumns / 2> row;
    for (int y = 0; y < height; ++y, src += size_t(width) * bytes) {
        greyRow(src, bytes, row.size(), table, row.data());
        uint8_t* lower = frameBuffer + size_t(2 * y) * kColumns;
        uint8_t* upper = lower + kColumns;
        for (int x = 0; x < kColumns / 2; ++x) {
            lower[2 * x] = lower[2 * x + 1] = upper[2 * x] = upper[2 * x + 1] = row[x];
        }
    }
}

// Any other frame: grey, bottom row first, padded rows honoured, then
// bicubic scaling to 640 x 480.
void placeScaled(const FrameDib& current, const GreyTable& table, int bytes, uint32_t pixelOffset,
                 uint8_t* frameBuffer, ConvertScratch& scratch) {
    if (bytes == 0) {
        std::memset(frameBuffer, 0, size_t(kColumns) * kRows);
        return;
    }
    const int width = current.width();
    const int height = current.height();
    const int rows = height < 0 ? -height : height;
    const size_t rowBytes = (size_t(width) * bytes * 8 + 31) / 32 * 4;
    if (!enoughBytes(current, pixelOffset, rowBytes * size_t(rows))) return;
    scratch.grey.create(rows, width, CV_8U);
    const uint8_t* src = current.data + pixelOffset;
    for (int r = 0; r < rows; ++r, src += rowBytes) {
        const int to = height > 0 ? r : rows - 1 - r;  // a top-down frame stores its top row first
        greyRow(src, bytes, size_t(width), table, scratch.grey.ptr<uint8_t>(to));
    }
    cv::Mat target(kRows, kColumns, CV_8U, frameBuffer);
    cv::resize(scratch.grey, target, target.size(), 0, 0, cv::INTER_CUBIC);
}

}  // namespace

void convertDibToFrame(const FrameDib& current, const FrameDib& first, uint32_t pixelOffset,
                       uint8_t* frameBuffer, ConvertScratch& scratch) {
    if (!current) return;
    const int32_t width = current.width();
    const int32_t height = current.height();
    // No pixels, or more than any file the source accepts: nothing to place.
    if (width <= 0 || height == 0 || width > 65536 || height < -65536 || height > 65536) return;
    const uint16_t bits = current.bitCount();
    const int bytes = bits == 8 || bits == 16 || bits == 24 || bits == 32 ? bits / 8 : 0;
    const GreyTable table = bytes == 1 ? greyTable(first) : GreyTable{};
    const bool fits = height > 0 && ((width == kColumns && height <= kBufferRows) ||
                                     (width == kColumns / 2 && height <= kBufferRows / 2));
    if (fits) {
        placeAsIs(current, table, bytes, pixelOffset, frameBuffer);
    } else {
        placeScaled(current, table, bytes, pixelOffset, frameBuffer, scratch);
    }
}

void convertGreyToFrame(const cv::Mat& grey, uint8_t* frameBuffer, ConvertScratch& scratch) {
    if (grey.empty() || grey.type() != CV_8UC1) return;
    cv::Mat target(kRows, kColumns, CV_8U, frameBuffer);
    if (grey.cols == kColumns && grey.rows == kRows) {
        cv::flip(grey, target, 0);
        return;
    }
    cv::flip(grey, scratch.grey, 0);
    cv::resize(scratch.grey, target, target.size(), 0, 0, cv::INTER_CUBIC);
}

}  // namespace halvex
