#include "engine/camera_tick_source.h"

#include <cstring>

namespace halvex {

namespace {
const char* const kCameraStalled = "The camera delivers no picture; the last one stays.";
const char* const kCameraBack = "The camera delivers pictures again.";
}  // namespace

Acquisition CameraTickSource::acquire(uint32_t, FrameBuffer& frame) {
    Acquisition acquired;
    const uint8_t* pixels = camera_ ? camera_->grabFrame() : nullptr;
    if (pixels) {
        std::memcpy(frame.pixels, pixels, kFrameBytes);
        if (stalled_) {
            stalled_ = false;
            // Another held report (a failed save) stays in place.
            acquired.recovery = kCameraBack;
            acquired.endedFault = kCameraStalled;
        }
    } else if (!stalled_) {
        // Keep the last picture and say why it stands still.
        stalled_ = true;
        acquired.fault = kCameraStalled;
    }
    return acquired;
}

}  // namespace halvex
