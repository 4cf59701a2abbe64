// Playback and tracking controls: the handlers only change state and start
// or stop timers; the frame loop does the video work.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <iostream>

#include "engine/avi_tick_source.h"
#include "engine/engine.h"
#include "engine/frame_source_tick_source.h"
#include "halvex_version.h"
#include "video/file_extension.h"

namespace halvex {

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
    playback_.cameraMode = !playback_.cameraMode;
    ui_.stopTimer(kCameraTimer);
    if (playback_.cameraMode) {
        ui_.stopTimer(kFileTimer);
        const int chosen = ui_.runCameraChooser();
        CameraSource* const camera = cameraSource_.camera();
        const bool opened = chosen != NO_CAMERA && camera && camera->isOpen();
        if (!opened) {
            if (chosen != NO_CAMERA) setMessage("The chosen camera could not be opened.");
            ui_.cameraNotConnected();
            playback_.cameraMode = false;
            return;
        }
        cameraSource_.restart();
        if (file_) file_->suspend();
        ui_.setCameraMode(true);
        playback_.frameCounter = 0;
        ui_.startTimer(kCameraTimer, 29);
    } else {
        if (CameraSource* camera = cameraSource_.camera()) camera->releaseCapture();
        ui_.setCameraMode(false);
    }
}

Status Engine::play() {
    releaseMessage();
    ui_.stopTimer(kCameraTimer);
    ui_.stopTimer(kFileTimer);
    if (playback_.paused) {
        playback_.paused = false;
        // The camera counts on from 0 and may leave the counter past the
        // file's end; taken into the file's range (as Step does) the file
        // plays on instead of standing still.
        const uint32_t frames = fileFrameCount();
        if (frames > 0) playback_.frameCounter %= frames;
        ui_.startTimer(kFileTimer, 1);
        return Status::success();
    }
    const std::string path = ui_.chooseAviFile();
    if (path == kCancelledAviPath) {
        // Cancel is no failure: nothing is opened or reported, and the file
        // that was open stays; the buttons and the counter are set as after
        // any choice.
        playback_.frameCounter = 0;
        ui_.setPlaybackState(PlaybackState::kFileChosen);
        return Status::success();
    }
    return openFile(path);
}

namespace {

bool isAviPath(const std::string& path) { return lowerExtension(path) == "avi"; }

}  // namespace

uint32_t Engine::fileFrameCount() const { return file_ ? file_->frameCount() : 0; }

// ".avi" files go to the AVI file source, any other input to a FrameSource;
// either prints the input's particulars on standard error, or why it cannot
// be used.
Status Engine::openFile(const std::string& path) {
    releaseMessage();
    file_.reset();
    lastFrameStatus_ = Status::success();
    Status opened;
    if (isAviPath(path)) {
        auto avi = std::make_unique<AviTickSource>();
        opened = avi->open(path, std::cerr);
        lastOpenResult_ = avi->openResult();
        file_ = std::move(avi);
        if (opened.fatal()) return opened;  // the caller ends the process
    } else {
        auto other = std::make_unique<FrameSourceTickSource>();
        opened = other->open(path, sourceOptions_, std::cerr);
        lastOpenResult_ = opened ? kAviOpened : kAviCannotOpen;
        file_ = std::move(other);
    }
    playback_.frameCounter = 0;
    ui_.setPlaybackState(PlaybackState::kFileChosen);
    if (opened)
        ui_.startTimer(kFileTimer, 1);
    else
        setMessage(opened.message());
    return opened;
}

void Engine::step() {
    releaseMessage();
    // Before a file has been opened there is nothing to step through.
    const uint32_t count = fileFrameCount();
    if (count == 0) return;
    ui_.stopTimer(kFileTimer);
    playback_.frameCounter = (playback_.frameCounter + 1) % count;
    playback_.paused = true;
    ui_.startTimer(kFileTimer, 1);
}

void Engine::pause() {
    releaseMessage();
    playback_.paused = true;
}

void Engine::toggleTracking() {
    releaseMessage();
    playback_.trackingOn = !playback_.trackingOn;
}

void Engine::chooseWhite() {
    releaseMessage();
    ui_.setPolarity(false);
    settings_.darkParticles = false;
}

void Engine::chooseBlack() {
    releaseMessage();
    ui_.setPolarity(true);
    settings_.darkParticles = true;
}

void Engine::toggleShowMask() {
    releaseMessage();
    settings_.showMask = !settings_.showMask;
}

void Engine::toggleFreeHand() {
    releaseMessage();
    settings_.freeHand = !settings_.freeHand;
}

void Engine::clearLogs() {
    releaseMessage();
    resetTracker();
}

void Engine::about() { setMessage("Halvex particle tracker\nVersion " HALVEX_VERSION); }

void Engine::contrastReleased(int position) {
    releaseMessage();
    settings_.threshold = thresholdFromPosition(position);
    ui_.showThreshold(settings_.threshold);
}

void Engine::samplingReleased(int position) {
    releaseMessage();
    settings_.sampling = samplingFromPosition(position);
    ui_.showSampling(settings_.sampling);
}

void Engine::prepareExit() {
    ui_.stopTimer(kFileTimer);
    ui_.stopTimer(kCameraTimer);
    CameraSource* const camera = cameraSource_.camera();
    if (playback_.cameraMode && camera) camera->releaseCapture();
}

int32_t Engine::selectView(int32_t index) {
    releaseMessage();
    settings_.viewMode = index;
    if (index != kViewVideo && !playback_.trackingOn) {
        settings_.viewMode = kViewVideo;
        ui_.setViewTab(kViewVideo);
    }
    return settings_.viewMode;
}

}  // namespace halvex
