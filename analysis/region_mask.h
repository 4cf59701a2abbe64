#pragma once
// The part of the picture an analysis looks at: everything, or a circle or
// square (with an optional hole) in source pixels.
#include <cstdint>

namespace halvex {

struct RegionMask {
    enum class Shape { kWhole, kCircle, kSquare };
    Shape shape = Shape::kWhole;
    double centreX = 0;
    double centreY = 0;
    double outer = 0;  // radius of the circle, half the side of the square
    double inner = 0;  // the same for the hole; 0 leaves no hole

    // True when the point (source pixels) lies inside the region.
    bool admits(double x, double y) const {
        const double dx = x - centreX, dy = y - centreY;
        switch (shape) {
            case Shape::kWhole:
                return true;
            case Shape::kCircle: {
                const double d2 = dx * dx + dy * dy;
                return d2 <= outer * outer && (inner <= 0 || d2 >= inner * inner);
            }
            case Shape::kSquare: {
                const double ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
                const double m = ax > ay ? ax : ay;
                return m <= outer && (inner <= 0 || m >= inner);
            }
        }
        return true;
    }
};

}  // namespace halvex
