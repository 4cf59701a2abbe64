#pragma once
// The live camera source: opens a device by number and turns each grabbed
// picture into the 640 x 480 grey frame of the frame loop.
#include <memory>

#include <opencv2/core.hpp>

#include "video/camera/camera_frame_pipeline.h"
#include "video/camera/capture_device.h"
#include "video/camera_source.h"

namespace halvex {

class CCamCapture final : public CameraSource {
public:
    static constexpr double kFramesPerSecond = 15.0;

    // Captures through OpenCV's V4L2 backend.
    CCamCapture();
    // Captures through `device` (tests pass a fake). Must not be null.
    explicit CCamCapture(std::unique_ptr<CaptureDevice> device);
    ~CCamCapture() override;
    CCamCapture(const CCamCapture&) = delete;
    CCamCapture& operator=(const CCamCapture&) = delete;

    // Closes a device that is still open, then opens /dev/video<number>.
    bool createCapture(int deviceNumber) override;
    // Asks for 15 frames per second, grabs, waits 1 ms and retrieves.
    // nullptr when no device is open or the device gave no picture.
    const uint8_t* grabFrame() override;
    // Closes the device and forgets the native grey image, so that a device
    // of another size works after a reconnect.
    void releaseCapture() override;
    bool isOpen() const override { return device_->isOpened(); }

private:
    std::unique_ptr<CaptureDevice> device_;
    cv::Mat picture_;  // the last retrieved picture, reused between grabs
    CameraFramePipeline pipeline_;
};

}  // namespace halvex
