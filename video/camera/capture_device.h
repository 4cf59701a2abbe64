#pragma once
// The few operations the camera source needs of a capture device. The
// OpenCV implementation talks to V4L2; tests use a fake that delivers
// pictures of chosen sizes.
#include <opencv2/core.hpp>

namespace halvex {

class CaptureDevice {
public:
    virtual ~CaptureDevice() = default;
    // Opens /dev/video<number>; false when it does not open.
    virtual bool open(int number) = 0;
    virtual bool isOpened() const = 0;
    virtual void setFps(double fps) = 0;
    // Takes the next picture from the device; false when there is none.
    virtual bool grab() = 0;
    // Decodes the grabbed picture into `picture` (8-bit BGR); false when
    // there is none.
    virtual bool retrieve(cv::Mat& picture) = 0;
    virtual void release() = 0;
};

}  // namespace halvex
