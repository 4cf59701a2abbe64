/*
 * Decides how a source of a given size was placed in the picture and maps picture points back to
 * source pixels accordingly. The two factory functions record size and placement; toSource relies
 * on both.
 */
#include "batch/source_geometry.h"

#include <cstdlib>

#include "base/picture_size.h"

namespace halvex {
namespace {

constexpr double kColumns = kImageWidth;
constexpr double kRows = kSourceRows;

}  // namespace

void SourceGeometry::toSource(uint32_t x, uint32_t imageRow, double& sourceX, double& sourceY) const {
    switch (placement) {
        case Placement::kAsIs:
            sourceX = x;
            sourceY = double(height - 1) - double(imageRow);
            break;
        case Placement::kBlocks:
            // Source column 5 fills picture columns 10 and 11, which map to 4.75 and 5.25, either
            // side of its centre.
            sourceX = (double(x) - 0.5) / 2.0;
            sourceY = double(height - 1) - (double(imageRow) - 0.5) / 2.0;
            break;
        case Placement::kScaled:
            sourceX = (double(x) + 0.5) * width / kColumns - 0.5;
            sourceY = (kRows - 1.0 - double(imageRow) + 0.5) * height / kRows - 0.5;
            break;
    }
}

SourceGeometry aviGeometry(int width, int height) {
    SourceGeometry g;
    g.width = width;
    // The tests below use the signed height: a top-down 640 x 480 frame (-480) becomes kScaled,
    // whose formulas at that size still give x and 479 - row.
    g.height = std::abs(height);
    if (height > 0 && width == 640 && height <= 482) {
        g.placement = SourceGeometry::Placement::kAsIs;
    } else if (height > 0 && width == 320 && height <= 241) {
        g.placement = SourceGeometry::Placement::kBlocks;
    } else {
        g.placement = SourceGeometry::Placement::kScaled;
    }
    return g;
}

SourceGeometry frameSourceGeometry(int width, int height) {
    SourceGeometry g;
    g.width = width;
    g.height = height;
    g.placement =
        width == 640 && height == 480 ? SourceGeometry::Placement::kAsIs : SourceGeometry::Placement::kScaled;
    return g;
}

}  // namespace halvex
