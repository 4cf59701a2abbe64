#pragma once
// A live camera as the frame loop reads it: every tick grabs a picture; when
// the camera delivers none, the last picture stays and the user is told once.
#include "engine/tick_source.h"
#include "video/camera_source.h"

namespace halvex {

class CameraTickSource final : public TickSource {
public:
    void setCamera(CameraSource* camera) { camera_ = camera; }
    CameraSource* camera() const { return camera_; }
    // A new connection starts without a stall.
    void restart() { stalled_ = false; }

    bool live() const override { return true; }
    uint32_t frameCount() const override { return 0; }
    Acquisition acquire(uint32_t index, FrameBuffer& frame) override;
    TickSourceFacts facts() const override { return {}; }

private:
    CameraSource* camera_ = nullptr;
    bool stalled_ = false;
};

}  // namespace halvex
