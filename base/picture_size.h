#pragma once
// The sizes of the working pictures, the one definition every layer uses:
// 640 columns; a source fills 480 rows of a picture of 482 rows.
namespace halvex {

constexpr int kImageWidth = 640;                         // columns of every working image and layer
constexpr int kImageHeight = 482;                        // rows: two more than a source delivers
constexpr int kSourceRows = 480;                         // rows a source fills
constexpr int kFrameBytes = kImageWidth * kSourceRows;   // 307,200
constexpr int kImageBytes = kImageWidth * kImageHeight;  // 308,480

}  // namespace halvex
