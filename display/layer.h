#pragma once
// A 640 x 482 picture of 32-bit pixels and the drawing primitives the
// display needs: filled rectangles and ellipses inside their bounding boxes
// (right and bottom edges excluded), and whole-picture copy, AND and OR.
#include <cstdint>

#include "tracker/geometry.h"

namespace halvex {

// 0x00RRGGBB: in memory blue, green, red and a zero fourth byte.
using Pixel = uint32_t;
constexpr Pixel rgbPixel(uint8_t r, uint8_t g, uint8_t b) {
    return (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}
constexpr Pixel kBlack = 0x000000;
constexpr Pixel kWhite = 0xFFFFFF;
constexpr Pixel kGrey = 0x808080;

struct Box {
    int left, top, right, bottom;  // right and bottom excluded
};

// Rows are indexed by display row (0 = top).
struct Layer {
    alignas(64) Pixel px[kImageHeight][kImageWidth];

    void fill(Pixel colour);
    // Filled rectangle with an outline penWidth pixels wide.
    void drawRectangle(const Box& box, Pixel fill, Pixel pen, int penWidth = 1);
    // Filled ellipse inscribed in the box with an outline penWidth wide.
    void drawEllipse(const Box& box, Pixel fill, Pixel pen, int penWidth = 1);
    void copyFrom(const Layer& other);
    void andWith(const Layer& other);
    void orWith(const Layer& other);
};

}  // namespace halvex
