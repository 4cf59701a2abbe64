#pragma once
// Turns a file frame into the grey frame buffer.
#include <cstdint>

#include <opencv2/core.hpp>

#include "video/frame_dib.h"

namespace halvex {

// The grey picture of a frame that does not fit the frame buffer as it is
// (other sizes, top-down rows, padded rows), turned bottom row first on the
// way; kept so that playback does not allocate per frame once its size is
// known. The bicubic scaling writes straight into the frame buffer.
struct ConvertScratch {
    cv::Mat grey;
};

// Grey = integer part of the channel sum / 3. 640-wide frames of at most 482
// rows and 320-wide frames of at most 241 rows (2 x 2 blocks) are placed as
// they are; any other frame is turned grey, put bottom row first and scaled
// to 640 x 480 with bicubic interpolation. 8-bit frames use the colour table
// of `first`. Never reads outside either DIB nor writes outside the buffer.
void convertDibToFrame(const FrameDib& current, const FrameDib& first, uint32_t pixelOffset,
                       uint8_t* frameBuffer, ConvertScratch& scratch);

// A grey picture of any size, top row first (a FrameSource's frame), placed
// the way frames of other sizes are: bottom row first, then bicubic scaling
// to 640 x 480 (a 640 x 480 picture is only turned over). Fills stored rows
// 0 to 479; an empty or non-8-bit picture changes nothing.
void convertGreyToFrame(const cv::Mat& grey, uint8_t* frameBuffer, ConvertScratch& scratch);

}  // namespace halvex
