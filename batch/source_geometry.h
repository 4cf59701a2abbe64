#pragma once
// Where a point of the 640 x 480 picture lies in the source's own pixels.
// The window shows every input at 640 x 480; a batch CSV gives positions in
// the pixels of the file itself (column x, row y from the top, the centre
// of pixel (c, r) at (c, r)). The rule follows how each frame was placed:
// - as it is (640 columns, at most 482 rows; every 640 x 480 input): the
//   same column, row = height - 1 - image row; whole numbers;
// - as 2 x 2 blocks (AVI frames 320 columns wide, at most 241 rows): source
//   x = (x - 0.5) / 2, y = height - 1 - (image row - 0.5) / 2;
// - scaled to 640 x 480 (every other size): source x = (x + 0.5) * width /
//   640 - 0.5, y = (479 - image row + 0.5) * height / 480 - 0.5, the inverse
//   of the bicubic scaling's mapping of pixel centres.
#include <cstdint>

namespace halvex {

struct SourceGeometry {
    enum class Placement { kAsIs, kBlocks, kScaled };
    Placement placement = Placement::kAsIs;
    int width = 640;
    int height = 480;

    // Whole numbers: the picture holds the source's pixels one for one.
    bool exact() const { return placement == Placement::kAsIs; }
    // Column x and stored row imageRow (0 = bottom) of the frame buffer.
    void toSource(uint32_t x, uint32_t imageRow, double& sourceX, double& sourceY) const;
};

// AVI frames, placed as convertDibToFrame places them (height < 0: top-down).
SourceGeometry aviGeometry(int width, int height);
// FrameSource frames: always scaled to 640 x 480 (only turned over at that size).
SourceGeometry frameSourceGeometry(int width, int height);

}  // namespace halvex
