#pragma once
// An EngineUi for runs without a window: nothing is shown and timers do not
// exist, so every request is dropped.
#include <string>

#include "engine/engine_ui.h"
#include "video/camera_source.h"

namespace halvex {

class HeadlessUi : public EngineUi {
public:
    void showFrameCounter(const std::string&) override {}
    void showMessage(const std::string&) override {}
    void showTrackingStatus(const std::string&, const std::string&) override {}
    void showThreshold(uint32_t) override {}
    void showSampling(uint32_t) override {}
    void showPosition(const std::string&) override {}
    void setPlaybackState(PlaybackState) override {}
    void setCameraMode(bool) override {}
    void cameraNotConnected() override {}
    void setPolarity(bool) override {}
    void setMaskShape(int32_t) override {}
    void setMaskShown(bool) override {}
    void setInnerMask(bool) override {}
    void setViewTab(int) override {}
    void startTimer(int, int) override {}
    void stopTimer(int) override {}
    void present(const Layer&) override {}
    std::string chooseAviFile() override { return "*.avi"; }
    int runCameraChooser() override { return NO_CAMERA; }
};

}  // namespace halvex
