#include "video/camera/camera_frame_pipeline.h"

#include <opencv2/imgproc.hpp>

#include "video/convert_dib_to_frame.h"

namespace halvex {

CameraFramePipeline::CameraFramePipeline() : grey640_(kHeight, kWidth, CV_8UC1, cv::Scalar(0)) {}

const uint8_t* CameraFramePipeline::process(const cv::Mat& picture) {
    if (picture.empty() || picture.depth() != CV_8U) return nullptr;
    // The Mats are sized to the picture (create() is a no-op while the size
    // stays), so a picture of any size, larger than any fixed buffer or
    // changing without a reconnect, is converted without overrunning.
    switch (picture.channels()) {
        case 3:
            cv::cvtColor(picture, greyNative_, cv::COLOR_BGR2GRAY);
            break;
        case 4:
            cv::cvtColor(picture, greyNative_, cv::COLOR_BGRA2GRAY);
            break;
        case 1:
            picture.copyTo(greyNative_);
            break;
        default:
            return nullptr;
    }
    // Devices deliver the top row first: turned over and scaled as every
    // other grey input is, whatever the device's size and aspect ratio (a
    // 640 x 480 picture is only turned over). grey640_ keeps its pixels, so
    // output() never moves.
    convertGreyToFrame(greyNative_, grey640_.ptr<uint8_t>(), scratch_);
    return grey640_.ptr<uint8_t>();
}

void CameraFramePipeline::reset() {
    greyNative_.release();
    scratch_.grey.release();
}

}  // namespace halvex
