// Playback and tracking controls: the handlers only change state and start
// or stop timers; the frame loop does the video work.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iostream>

#include "engine/engine.h"
#include "halvex_version.h"

namespace halvex {

namespace {

// The composed open-failure texts start and end with line breaks meant for
// a console; a label shows them without.
std::string trimLineBreaks(const std::string& text) {
    const auto first = text.find_first_not_of("\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of("\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

uint32_t thresholdFromPosition(int position) {
    const double p = position < 0 ? 0 : position > 100 ? 100 : position;
    return uint32_t(p / 100.0 * 255.0);
}

uint32_t samplingFromPosition(int position) {
    const double p = position < 0 ? 0 : position > 100 ? 100 : position;
    const double l = std::log(p + 1.0);
    return uint32_t(l * l + 1.0);
}

void Engine::connectCamera() {
    releaseMessage();
    playback.cameraMode = !playback.cameraMode;
    ui_.stopTimer(kCameraTimer);
    if (playback.cameraMode) {
        ui_.stopTimer(kFileTimer);
        const int chosen = ui_.runCameraChooser();
        const bool opened = chosen != NO_CAMERA && camera_ && camera_->isOpen();
        if (!opened) {
            if (chosen != NO_CAMERA) setMessage("The chosen camera could not be opened.");
            ui_.setChecked(control::kConnectCamera, false);
            playback.cameraMode = false;
            return;
        }
        cameraStalled_ = false;
        avi.clearFrames();
        ui_.setVisible(control::kPlay, false);
        ui_.setVisible(control::kPause, false);
        ui_.setVisible(control::kStep, false);
        playback.frameCounter = 0;
        ui_.startTimer(kCameraTimer, 29);
    } else {
        if (camera_) camera_->releaseCapture();
        ui_.setVisible(control::kPlay, true);
        ui_.setVisible(control::kPause, true);
        ui_.setVisible(control::kStep, true);
    }
}

int Engine::play() {
    releaseMessage();
    ui_.stopTimer(kCameraTimer);
    ui_.stopTimer(kFileTimer);
    if (playback.paused) {
        playback.paused = false;
        // The camera counts on from 0 and may leave the counter past the
        // file's end; taken into the file's range (as Step does) the file
        // plays on instead of standing still.
        if (avi.frameCount() > 0) playback.frameCounter %= avi.frameCount();
        ui_.startTimer(kFileTimer, 1);
        return -1;
    }
    const std::string path = ui_.chooseAviFile();
    if (path == kCancelledAviPath) {
        // Cancel is no failure: nothing is opened or reported, and the file
        // that was open stays; the buttons and the counter are set as after
        // any choice.
        playback.frameCounter = 0;
        ui_.setEnabled(control::kPause, true);
        ui_.setEnabled(control::kStep, true);
        return kAviCannotOpen;
    }
    return openFile(path);
}

namespace {

bool isAviPath(const std::string& path) {
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".avi";
}

}  // namespace

uint32_t Engine::fileFrameCount() const {
    if (fileIsAvi) return avi.frameCount();
    if (!frameSource) return 0;
    return uint32_t(std::clamp<int64_t>(frameSource->info().frameCount, 0, UINT32_MAX));
}

// Inputs other than AVI files: the particulars on standard error as for an
// AVI, or one line saying why the input cannot be used.
int Engine::openSourceFile(const std::string& path) {
    fileIsAvi = false;
    frameSource.reset();
    lastFrameStatus = Status::success();
    Status status;
    frameSource = openFrameSource(path, status, sourceOptions);
    playback.frameCounter = 0;
    ui_.setEnabled(control::kPause, true);
    ui_.setEnabled(control::kStep, true);
    if (!frameSource || fileFrameCount() == 0) {
        frameSource.reset();
        const std::string message = status.ok() ? path + " holds no frames" : status.message();
        std::cerr << "\n" << message << "\n" << std::flush;
        setMessage(message);
        return kAviCannotOpen;
    }
    std::cerr << frameSource->particulars() << std::flush;
    ui_.startTimer(kFileTimer, 1);
    return kAviOpened;
}

int Engine::openFile(const std::string& path) {
    releaseMessage();
    if (!isAviPath(path)) return openSourceFile(path);
    fileIsAvi = true;
    frameSource.reset();
    const int result = avi.openAviFile(path, std::cerr);
    if (result >= kAviTooLarge) return result;   // the caller ends the process
    playback.frameCounter = 0;
    ui_.setEnabled(control::kPause, true);
    ui_.setEnabled(control::kStep, true);
    if (result == kAviOpened) {
        ui_.startTimer(kFileTimer, 1);
    } else {
        // The user must learn why nothing plays.
        std::cerr << avi.message() << std::flush;
        setMessage(trimLineBreaks(avi.message()));
    }
    return result;
}

void Engine::step() {
    releaseMessage();
    // Before a file has been opened there is nothing to step through.
    const uint32_t count = fileFrameCount();
    if (count == 0) return;
    ui_.stopTimer(kFileTimer);
    playback.frameCounter = (playback.frameCounter + 1) % count;
    playback.paused = true;
    ui_.startTimer(kFileTimer, 1);
}

void Engine::pause() {
    releaseMessage();
    playback.paused = true;
}

void Engine::toggleTracking() {
    releaseMessage();
    playback.trackingOn = !playback.trackingOn;
}

void Engine::chooseWhite() {
    releaseMessage();
    ui_.setChecked(control::kWhite, true);
    ui_.setChecked(control::kBlack, false);
    settings.darkParticles = false;
}

void Engine::chooseBlack() {
    releaseMessage();
    ui_.setChecked(control::kBlack, true);
    ui_.setChecked(control::kWhite, false);
    settings.darkParticles = true;
}

void Engine::toggleShowMask() {
    releaseMessage();
    settings.showMask = !settings.showMask;
}

void Engine::toggleFreeHand() {
    releaseMessage();
    settings.freeHand = !settings.freeHand;
}

void Engine::clearLogs() {
    releaseMessage();
    resetTracker();
}

void Engine::about() {
    setMessage("Halvex particle tracker\nVersion " HALVEX_VERSION);
}

void Engine::contrastReleased(int position) {
    releaseMessage();
    settings.threshold = thresholdFromPosition(position);
    ui_.setText(control::kThresholdLabel, std::to_string(settings.threshold));
}

void Engine::samplingReleased(int position) {
    releaseMessage();
    settings.sampling = samplingFromPosition(position);
    ui_.setText(control::kSamplingLabel, std::to_string(settings.sampling));
}

void Engine::prepareExit() {
    ui_.stopTimer(kFileTimer);
    ui_.stopTimer(kCameraTimer);
    if (playback.cameraMode && camera_) camera_->releaseCapture();
}

int32_t Engine::selectView(int32_t index) {
    releaseMessage();
    settings.viewMode = index;
    if (index != kViewVideo && !playback.trackingOn) {
        settings.viewMode = kViewVideo;
        ui_.setViewTab(kViewVideo);
    }
    return settings.viewMode;
}

}  // namespace halvex
