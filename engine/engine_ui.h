#pragma once
// What the engine asks of whatever shows it: the window, a batch run or a
// test. Control ids are the window's control numbers.
#include <string>

#include "display/layer.h"

namespace halvex {

namespace control {
constexpr int kExit = 1;
constexpr int kConnectCamera = 1014;
constexpr int kPlay = 1015;
constexpr int kPicture = 1016;
constexpr int kStep = 1018;
constexpr int kPause = 1021;
constexpr int kTrack = 1025;
constexpr int kMessages = 1026;
constexpr int kFrameCounter = 1028;
constexpr int kWhite = 1032;
constexpr int kBlack = 1033;
constexpr int kShowMask = 1034;
constexpr int kSquare = 1035;
constexpr int kCircle = 1036;
constexpr int kThresholdLabel = 1037;
constexpr int kPosition = 1038;
constexpr int kReset = 1039;
constexpr int kInnerMask = 1040;
constexpr int kSamplingLabel = 1043;
constexpr int kViewTabs = 1046;
constexpr int kFreeHand = 1048;
constexpr int kTrackTime = 1049;
constexpr int kParticleCount = 1050;
constexpr int kContrastSlider = 1000;
constexpr int kSamplingSlider = 1001;
}  // namespace control

constexpr int kFileTimer = 1;
constexpr int kCameraTimer = 10;

// What the open-file dialog hands back when the user cancels: its initial text.
inline constexpr char kCancelledAviPath[] = "*.avi";

class EngineUi {
public:
    virtual ~EngineUi() = default;
    virtual void setText(int controlId, const std::string& text) = 0;
    virtual void setChecked(int controlId, bool checked) = 0;
    virtual void setEnabled(int controlId, bool enabled) = 0;
    virtual void setVisible(int controlId, bool visible) = 0;
    virtual void setViewTab(int index) = 0;
    virtual void startTimer(int timerId, int delayMs) = 0;
    virtual void stopTimer(int timerId) = 0;
    // Shows the canvas 1:1 at the picture control's top-left corner.
    virtual void present(const Layer& canvas) = 0;
    // The open-file dialog; kCancelledAviPath when the user cancels.
    virtual std::string chooseAviFile() = 0;
    // The camera chooser, run modally; the chosen list position's device is
    // opened by it. Returns the position or NO_CAMERA.
    virtual int runCameraChooser() = 0;
};

}  // namespace halvex
