/*
 * Carries each tick from input to screen: a source fills the grey buffer, the blur works on it in
 * place, the tracker reads it through the mask, and the layers are drawn over it. The steps share
 * fixed buffers, which the cv::Mat members merely view. startUp has to run before the first tick,
 * because it creates the surface and prepares the table and the mask. Settings changed between
 * ticks take effect on the next one, while the frame counter decides when to track and when to
 * start afresh.
 */
#include "engine/engine.h"

#include <cstdio>
#include <iostream>

#include <opencv2/imgproc.hpp>

#include "tracker/combos.h"
#include "tracker/track_frame.h"
#include "tracker/track_log.h"
#include "tracker/tuning.h"

namespace halvex {

// The Mats own no pixels: they wrap the buffers, which the class declares before them and so
// constructs first and destroys last. An operation that reallocated a Mat would cut it off from
// its buffer.
Engine::Engine(EngineUi& ui, Clock& clock)
    : ui_(ui),
      clock_(clock),
      table_(std::make_unique<TrackTable>()),
      pickMap_(std::make_unique<PickMap>()),
      layers_(std::make_unique<DisplayLayers>()),
      displayCanvas_(std::make_unique<CVCanvas>()),
      frameBuffer_(std::make_unique<FrameBuffer>()),
      foregroundBuffer_(std::make_unique<FrameBuffer>()),
      maskPixels_(std::make_unique<float[]>(kImageBytes)),
      frameImage_(kImageHeight, kImageWidth, CV_8UC1, frameBuffer_->pixels, kImageWidth),
      foregroundImage_(kImageHeight, kImageWidth, CV_8UC1, foregroundBuffer_->pixels, kImageWidth),
      maskImage_(kImageHeight, kImageWidth, CV_32FC1, maskPixels_.get(), kImageWidth * sizeof(float)) {
    showForeground_ = [this] { renderFrame(foregroundImage_); };
}

Engine::~Engine() = default;

void Engine::startUp(const TickTime& now, const std::string& documentsFolder, const std::string& combosPath) {
    ui_.setPlaybackState(PlaybackState::kNoFile);

    displayCanvas_->createSurface(kImageWidth, kImageHeight, this);
    layers_->startUp();

    // A default RunSettings supplies the start-up values.
    const RunSettings start;
    settings_.showMask = true;
    settings_.mask = start.mask;

    ui_.setInnerMask(start.innerMaskOn);
    settings_.innerMaskOn = start.innerMaskOn;
    buildMask();  // still the square: the shape becomes a circle below

    playback_.trackingOn = false;
    ui_.setPolarity(start.darkParticles);
    ui_.setMaskShown(true);

    settings_.threshold = start.threshold;
    ui_.showThreshold(settings_.threshold);
    settings_.sampling = start.sampling;
    ui_.showSampling(settings_.sampling);

    table_->initialise();
    settings_.viewMode = kViewVideo;
    pickMap_->clear();
    settings_.logPath = defaultLogPath(documentsFolder, now);

    settings_.freeHand = false;
    settings_.darkParticles = start.darkParticles;
    settings_.maskShape = start.maskShape;
    ui_.setMaskShape(start.maskShape);

    // A failed load does not stop the start-up; the reason is printed and kept in combosLoaded_.
    combosLoaded_ = loadCombos(combosPath, table_->combos);
    if (!combosLoaded_) std::cerr << combosLoaded_.message() << '\n';

    playback_.firstTickPending = true;
}

// The timer is stopped on entry and restarted at the end, so each tick schedules its successor.
// The early returns for missing input leave it stopped.
void Engine::frameTick(int timerId) {
    ui_.stopTimer(timerId);
    if (playback_.firstTickPending) {
        commandCircle();
        playback_.firstTickPending = false;
    }

    // Acquire. Nothing to read: no file is open, or the counter was left
    // past the end (by the camera). Playback stops and the picture stays.
    TickSource* const source = timerId == kCameraTimer ? &cameraSource_ : file_.get();
    if (!source) return;
    const bool live = source->live();
    const uint32_t frames = source->frameCount();
    // This also catches a file of 0 frames, which would otherwise make the modulo below divide by
    // zero.
    if (!live && playback_.frameCounter >= frames) return;
    const Acquisition acquired = source->acquire(playback_.frameCounter, *frameBuffer_);
    if (!acquired.fault.empty()) reportFault(acquired.fault);
    if (!acquired.recovery.empty()) {
        std::cerr << acquired.recovery << '\n';
        // A recovery replaces just the fault it ends or an empty hold.
        if (heldMessage_.empty() || heldMessage_ == acquired.endedFault) setMessage(acquired.recovery);
    }
    if (live) ++playback_.frameCounter;
    const TickTime tickTime = clock_.now();
    // The counter now names the next frame: in a file of 100, reading index 99 wraps it to 0.
    // While paused it stays, and the same frame is read again.
    if (!live && !playback_.paused) playback_.frameCounter = (playback_.frameCounter + 1) % frames;
    // Must precede the update of the last tick's time below, from which the camera's elapsed time
    // is measured.
    showCounter(live, tickTime);
    if (!live) lastFrameStatus_ = acquired.status;
    if (!acquired.status) {
        // A frame that cannot be read is reported by number (on the messages
        // line and in lastFrameStatus) and skipped: the counter has moved on,
        // and nothing is smoothed, tracked or drawn.
        setMessage(acquired.status.message());
        ui_.startTimer(timerId, 29);
        return;
    }

    // Smooth.
    const cv::Size smoothing(tuning::kFrameSmoothing, tuning::kFrameSmoothing);
    cv::GaussianBlur(frameImage_, frameImage_, smoothing, 0, 0, cv::BORDER_REPLICATE);

    // Track.
    const uint32_t counter = playback_.frameCounter;
    // Sampling 0 tracks every count from 2 on, sampling 1 the counts 2, 4, 6. Counts 0 and 1 are
    // left to the reset below.
    if (playback_.trackingOn && counter > 1 && counter % (settings_.sampling + 1) == 0) {
        settings_.mask.innerOn = settings_.innerMaskOn ? 1 : 0;
        TrackInputs in;
        in.frameImage = &frameImage_;
        in.foregroundImage = &foregroundImage_;
        in.maskImage = &maskImage_;
        in.threshold = settings_.threshold;
        in.darkParticles = settings_.darkParticles;
        in.tickTime = tickTime;
        in.mask = settings_.mask;
        const TrackResult tracked =
            trackFrame(*table_, in, foregroundScratch_,
                       settings_.viewMode == kViewTracker ? showForeground_ : noForeground_);
        // A held fault outlasts the tracker's warnings.
        if (tracked.updated) {
            ui_.showTrackingStatus(tracked.time, tracked.count);
            if (heldMessage_.empty()) ui_.showMessage(tracked.warning);
        }
    }
    // A file that plays once keeps its trails on the tick that wraps to the
    // start; any other count of 0 or 1 starts the tracker afresh.
    const bool keepTrails = keepTrailsAtEnd_ && !live && counter == 0 && frames > 1;
    if (counter <= 1 && !keepTrails) resetTracker();

    playback_.lastHour = tickTime.hour;
    playback_.lastMinute = tickTime.minute;
    playback_.lastSecond = tickTime.second;
    playback_.lastMillisecond = tickTime.millisecond;

    // Render.
    if (settings_.viewMode == kViewVideo || settings_.viewMode == kViewSelectedTrack)
        renderFrame(frameImage_);

    ui_.startTimer(timerId, live ? 1 : 29);
}

void Engine::showCounter(bool live, const TickTime& tickTime) {
    char text[48];
    if (live) {
        // Differences may be negative and still add up: from 10:59:59.900 to 11:00:00.000 gives
        // 60000 - 59000 - 900 = 100 ms.
        const int32_t elapsed = ((int32_t(tickTime.hour) - playback_.lastHour) * 60 +
                                 (int32_t(tickTime.minute) - playback_.lastMinute)) *
                                    60000 +
                                (int32_t(tickTime.second) - playback_.lastSecond) * 1000 +
                                (int32_t(tickTime.millisecond) - playback_.lastMillisecond);
        std::snprintf(text, sizeof text, "%06u @ %06dms", playback_.frameCounter, elapsed);
    } else {
        // file_ cannot be null here, since a tick that is not live has just read from it.
        std::snprintf(text, sizeof text, "%06u/%06u", playback_.frameCounter, file_->frameCount());
    }
    ui_.showFrameCounter(text);
}

// The table is emptied at once, but the trails and the pick map wait for the next renderFrame,
// which acts on the flag and lowers it.
void Engine::resetTracker() {
    playback_.clearOverlays = true;
    // The next camera tick counts to 2, past the range that resets; a file keeps its position.
    if (playback_.cameraMode) playback_.frameCounter = 1;
    table_->reset();
}

void Engine::renderFrame(const cv::Mat& grey) {
    // The qualifier is needed because the member function hides the free one of the same name.
    halvex::renderFrame(grey.data, *layers_, *displayCanvas_, *table_, *pickMap_, playback_.clearOverlays,
                        settings_.viewMode, settings_.showMask);
}

void Engine::buildMask(const MaskPoint* freeHandPoint) {
    // innerMaskOn is the setting that counts; innerOn is a copy refreshed before the geometry is
    // used. The result lands in maskPixels_, so maskImage_ shows it without further work.
    settings_.mask.innerOn = settings_.innerMaskOn ? 1 : 0;
    halvex::buildMask(*layers_, settings_.mask, settings_.maskShape, freeHandPoint, maskPixels_.get());
}

RunSettings Engine::runSettings() const {
    RunSettings run;
    run.threshold = settings_.threshold;
    run.sampling = settings_.sampling;
    run.darkParticles = settings_.darkParticles;
    run.maskShape = settings_.maskShape;
    run.mask = settings_.mask;
    run.innerMaskOn = settings_.innerMaskOn;
    run.logPath = settings_.logPath;
    return run;
}

void Engine::applyRunSettings(const RunSettings& run) {
    releaseMessage();
    playback_.firstTickPending = false;
    settings_.maskShape = run.maskShape;
    ui_.setMaskShape(run.maskShape);
    settings_.mask = run.mask;
    settings_.innerMaskOn = run.innerMaskOn;
    ui_.setInnerMask(run.innerMaskOn);
    // Shape, geometry and inner switch must be set before this call, which reads all three from
    // settings_.
    buildMask();
    settings_.threshold = run.threshold;
    ui_.showThreshold(run.threshold);
    settings_.sampling = run.sampling;
    ui_.showSampling(run.sampling);
    settings_.darkParticles = run.darkParticles;
    ui_.setPolarity(run.darkParticles);
    settings_.logPath = run.logPath;
}

void Engine::show(const Layer& canvas) { ui_.present(canvas); }

void Engine::setMessage(const std::string& text) {
    // Dropping the hold lets a later tracker warning replace this text.
    heldMessage_.clear();
    ui_.showMessage(text);
}

void Engine::reportFault(const std::string& text) {
    std::cerr << text << std::endl;
    ui_.showMessage(text);
    // While this is not empty, tracked ticks leave the label alone; acquire's recovery is compared
    // with it.
    heldMessage_ = text;
}

}  // namespace halvex
