#include "video/camera/cam_capture.h"

#include <chrono>
#include <thread>
#include <utility>

#include "video/camera/opencv_capture_device.h"

namespace halvex {

CCamCapture::CCamCapture() : CCamCapture(std::make_unique<OpenCvCaptureDevice>()) {}

CCamCapture::CCamCapture(std::unique_ptr<CaptureDevice> device) : device_(std::move(device)) {}

// Closing the device here as well costs nothing when the owner has already
// released it, and keeps a forgotten release from leaving the device busy.
CCamCapture::~CCamCapture() { device_->release(); }

bool CCamCapture::createCapture(int deviceNumber) {
    if (device_->isOpened()) releaseCapture();
    if (deviceNumber < 0) return false;
    return device_->open(deviceNumber);
}

const uint8_t* CCamCapture::grabFrame() {
    if (!device_->isOpened()) return nullptr;
    // Asked again at every grab; asking for the rate already set changes
    // nothing.
    device_->setFps(kFramesPerSecond);
    const bool grabbed = device_->grab();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!grabbed || !device_->retrieve(picture_) || picture_.empty()) return nullptr;
    return pipeline_.process(picture_);
}

void CCamCapture::releaseCapture() {
    device_->release();
    picture_.release();
    pipeline_.reset();
}

}  // namespace halvex
