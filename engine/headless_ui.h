#pragma once
// An EngineUi for runs without a window: timers and widgets do not exist, so
// requests for them are dropped; the last text of every label is kept.
#include <map>
#include <string>

#include "engine/engine_ui.h"
#include "video/camera_source.h"

namespace halvex {

class HeadlessUi : public EngineUi {
public:
    std::map<int, std::string> texts;

    void setText(int controlId, const std::string& text) override { texts[controlId] = text; }
    void setChecked(int, bool) override {}
    void setEnabled(int, bool) override {}
    void setVisible(int, bool) override {}
    void setViewTab(int) override {}
    void startTimer(int, int) override {}
    void stopTimer(int) override {}
    void present(const Layer&) override {}
    std::string chooseAviFile() override { return "*.avi"; }
    int runCameraChooser() override { return NO_CAMERA; }
};

}  // namespace halvex
