#pragma once
// Turns one camera picture into the 640 x 480 grey frame the frame loop
// copies: grey, bottom row first, scaled with bicubic interpolation.
#include <cstdint>

#include <opencv2/core.hpp>

#include "base/picture_size.h"
#include "video/convert_dib_to_frame.h"

namespace halvex {

class CameraFramePipeline {
public:
    static constexpr int kWidth = kImageWidth;
    static constexpr int kHeight = kSourceRows;

    CameraFramePipeline();

    // Converts `picture` (8-bit BGR; BGRA and grey are accepted too) and
    // returns the 640 x 480 grey pixels, row stride 640, bottom row first.
    // The pointer stays the same for the life of the object; each call
    // overwrites the pixels. nullptr for an empty picture or one of another
    // depth or channel count (the output then keeps its previous contents).
    const uint8_t* process(const cv::Mat& picture);

    // Forgets the native grey image: the next picture sets it up afresh
    // (a device of another size after a reconnect).
    void reset();

    const uint8_t* output() const { return grey640_.ptr<uint8_t>(); }
    // Size of the native grey image; empty before the first picture and
    // after reset().
    cv::Size nativeSize() const { return greyNative_.size(); }

private:
    // All three are kept between pictures, so that once the device's size
    // is known a grab allocates nothing of its own.
    cv::Mat greyNative_;
    ConvertScratch scratch_;
    cv::Mat grey640_;
};

}  // namespace halvex
