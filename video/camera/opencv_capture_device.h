#pragma once
// Capture through OpenCV's V4L2 backend, opened by device number.
#include <opencv2/videoio.hpp>

#include "video/camera/capture_device.h"

namespace halvex {

class OpenCvCaptureDevice final : public CaptureDevice {
public:
    bool open(int number) override;
    bool isOpened() const override { return capture_.isOpened(); }
    void setFps(double fps) override;
    bool grab() override;
    bool retrieve(cv::Mat& picture) override;
    void release() override { capture_.release(); }

private:
    cv::VideoCapture capture_;  // closes the device when destroyed
};

}  // namespace halvex
