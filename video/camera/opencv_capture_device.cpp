#include "video/camera/opencv_capture_device.h"

namespace halvex {

bool OpenCvCaptureDevice::open(int number) {
    capture_.release();
    // A negative number would make OpenCV pick a device of its own choosing.
    if (number < 0) return false;
    // The V4L2 backend numbers devices by N of /dev/videoN, the number the
    // device list remembers for each position.
    return capture_.open(number, cv::CAP_V4L2) && capture_.isOpened();
}

void OpenCvCaptureDevice::setFps(double fps) {
    if (capture_.isOpened()) capture_.set(cv::CAP_PROP_FPS, fps);
}

bool OpenCvCaptureDevice::grab() { return capture_.isOpened() && capture_.grab(); }

bool OpenCvCaptureDevice::retrieve(cv::Mat& picture) {
    return capture_.isOpened() && capture_.retrieve(picture) && !picture.empty();
}

}  // namespace halvex
