#pragma once
// What the engine asks of whatever shows it (the window, a batch run or a
// test), in the words of the run: what to show and which state the controls
// are in. Which widget shows what is the window's business.
#include <cstdint>
#include <string>

#include "display/layer.h"

namespace halvex {

constexpr int kFileTimer = 1;
constexpr int kCameraTimer = 10;

// What the open-file dialog hands back when the user cancels: its initial text.
inline constexpr char kCancelledAviPath[] = "*.avi";

// Whether Pause and Step have a file to work on.
enum class PlaybackState { kNoFile, kFileChosen };

class EngineUi {
public:
    virtual ~EngineUi() = default;

    // The frame counter: "frame/count" of a file, "frame @ elapsed" of a camera.
    virtual void showFrameCounter(const std::string& text) = 0;
    // A message for the user (or the tracker's warning, or nothing).
    virtual void showMessage(const std::string& text) = 0;
    // The time and the particle count of the latest tracked frame.
    virtual void showTrackingStatus(const std::string& time, const std::string& count) = 0;
    virtual void showThreshold(uint32_t threshold) = 0;
    virtual void showSampling(uint32_t sampling) = 0;
    // The mouse position over the picture, as "<xxxx  yyyy>".
    virtual void showPosition(const std::string& text) = 0;

    virtual void setPlaybackState(PlaybackState state) = 0;
    // The camera feeds the picture: the file's buttons are hidden meanwhile.
    virtual void setCameraMode(bool on) = 0;
    // The camera could not be connected: its box is unticked again.
    virtual void cameraNotConnected() = 0;
    // Dark particles on a bright background (Black), or bright ones (White).
    virtual void setPolarity(bool darkParticles) = 0;
    // kCircle or kSquare.
    virtual void setMaskShape(int32_t shape) = 0;
    virtual void setMaskShown(bool shown) = 0;
    virtual void setInnerMask(bool on) = 0;
    virtual void setViewTab(int index) = 0;

    virtual void startTimer(int timerId, int delayMs) = 0;
    virtual void stopTimer(int timerId) = 0;
    // Shows the canvas 1:1 at the picture's top-left corner.
    virtual void present(const Layer& canvas) = 0;
    // The open-file dialog; kCancelledAviPath when the user cancels.
    virtual std::string chooseAviFile() = 0;
    // The camera chooser, run modally; the chosen list position's device is
    // opened by it. Returns the position or NO_CAMERA.
    virtual int runCameraChooser() = 0;
};

}  // namespace halvex
