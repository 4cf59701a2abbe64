#include "engine/engine.h"

#include <cstdio>
#include <iostream>

#include <opencv2/imgproc.hpp>

#include "tracker/combos.h"
#include "tracker/track_frame.h"
#include "tracker/track_log.h"
#include "tracker/tuning.h"

namespace halvex {

Engine::Engine(EngineUi& ui, Clock& clock)
    : table(std::make_unique<TrackTable>()),
      pickMap(std::make_unique<PickMap>()),
      layers(std::make_unique<DisplayLayers>()),
      displayCanvas(std::make_unique<CVCanvas>()),
      greyHeader(std::make_unique<CVCanvas>()),
      frameBuffer(std::make_unique<FrameBuffer>()),
      foregroundBuffer(std::make_unique<FrameBuffer>()),
      maskPixels(std::make_unique<float[]>(kImageBytes)),
      frameImage(kImageHeight, kImageWidth, CV_8UC1, frameBuffer->pixels, kImageWidth),
      foregroundImage(kImageHeight, kImageWidth, CV_8UC1, foregroundBuffer->pixels, kImageWidth),
      maskImage(kImageHeight, kImageWidth, CV_32FC1, maskPixels.get(), kImageWidth * sizeof(float)),
      ui_(ui),
      clock_(clock) {
    showForeground_ = [this] { renderFrame(foregroundImage); };
}

Engine::~Engine() = default;

void Engine::startUp(const TickTime& now, const std::string& documentsFolder,
                     const std::string& combosPath) {
    ui_.setEnabled(control::kPause, false);
    ui_.setEnabled(control::kStep, false);

    displayCanvas->createSurface(kImageWidth, kImageHeight, this);
    layers->startUp();

    settings.showMask = true;
    settings.mask.inner = 40;
    settings.mask.outer = 160;
    settings.mask.centreX = 322;
    settings.mask.centreY = 281;

    ui_.setChecked(control::kInnerMask, true);
    settings.innerMaskOn = true;
    buildMask();   // still the square: the shape becomes a circle below

    playback.trackingOn = false;
    ui_.setChecked(control::kBlack, true);
    ui_.setChecked(control::kWhite, false);
    ui_.setChecked(control::kShowMask, true);

    settings.threshold = 132;
    ui_.setText(control::kThresholdLabel, std::to_string(settings.threshold));
    settings.sampling = 1;
    ui_.setText(control::kSamplingLabel, std::to_string(settings.sampling));

    greyHeader->createGreyHeader(kImageWidth, kSourceRows);
    table->initialise();
    settings.viewMode = kViewVideo;
    pickMap->clear();
    settings.logPath = defaultLogPath(documentsFolder, now);

    settings.freeHand = false;
    settings.darkParticles = true;
    settings.maskShape = kCircle;
    ui_.setChecked(control::kCircle, true);
    ui_.setChecked(control::kSquare, false);

    loadCombos(combosPath, table->combos, combosNote);
    if (!combosNote.empty()) std::cerr << combosNote << '\n';

    playback.firstTickPending = true;
}

void Engine::frameTick(int timerId) {
    ui_.stopTimer(timerId);
    if (playback.firstTickPending) {
        commandCircle();
        playback.firstTickPending = false;
    }

    // Acquire. Nothing to read: no file is open, or the counter was left
    // past the end (by the camera). Playback stops and the picture stays.
    TickSource* const source = timerId == kCameraTimer ? &cameraSource_ : file_.get();
    if (!source) return;
    const bool live = source->live();
    const uint32_t frames = source->frameCount();
    if (!live && playback.frameCounter >= frames) return;
    const Acquisition acquired = source->acquire(playback.frameCounter, *frameBuffer);
    if (!acquired.fault.empty()) reportFault(acquired.fault);
    if (!acquired.recovery.empty()) {
        std::cerr << acquired.recovery << '\n';
        if (heldMessage_.empty() || heldMessage_ == acquired.endedFault) setMessage(acquired.recovery);
    }
    if (live) ++playback.frameCounter;
    const TickTime tickTime = clock_.now();
    if (!live && !playback.paused) playback.frameCounter = (playback.frameCounter + 1) % frames;
    showCounter(live, tickTime);
    if (!acquired.status) {
        // A frame that cannot be read is reported by number and skipped:
        // the counter has moved on, and nothing is smoothed, tracked or drawn.
        std::cerr << "\n" << acquired.status.message() << " (skipped)" << std::flush;
        setMessage(acquired.status.message());
        ui_.startTimer(timerId, 29);
        return;
    }

    // Smooth.
    const cv::Size smoothing(tuning::kFrameSmoothing, tuning::kFrameSmoothing);
    cv::GaussianBlur(frameImage, frameImage, smoothing, 0, 0, cv::BORDER_REPLICATE);

    // Track.
    const uint32_t counter = playback.frameCounter;
    if (playback.trackingOn && counter > 1 && counter % (settings.sampling + 1) == 0) {
        settings.mask.innerOn = settings.innerMaskOn ? 1 : 0;
        TrackInputs in;
        in.frameImage = &frameImage;
        in.foregroundImage = &foregroundImage;
        in.maskImage = &maskImage;
        in.threshold = settings.threshold;
        in.darkParticles = settings.darkParticles;
        in.tickTime = tickTime;
        in.mask = settings.mask;
        const TrackLabels labels =
            trackFrame(*table, in, foregroundScratch_,
                       settings.viewMode == kViewTracker ? showForeground_ : noForeground_);
        if (labels.updated) {
            ui_.setText(control::kTrackTime, labels.time);
            ui_.setText(control::kParticleCount, labels.count);
            if (heldMessage_.empty()) ui_.setText(control::kMessages, labels.message);
        }
    }
    if (counter <= 1) resetTracker();

    playback.lastHour = tickTime.hour;
    playback.lastMinute = tickTime.minute;
    playback.lastSecond = tickTime.second;
    playback.lastMillisecond = tickTime.millisecond;

    // Render.
    if (settings.viewMode == kViewVideo || settings.viewMode == kViewSelectedTrack)
        renderFrame(frameImage);

    ui_.startTimer(timerId, live ? 1 : 29);
}

void Engine::showCounter(bool live, const TickTime& tickTime) {
    char text[48];
    if (live) {
        const int32_t elapsed =
            ((int32_t(tickTime.hour) - playback.lastHour) * 60 +
             (int32_t(tickTime.minute) - playback.lastMinute)) * 60000 +
            (int32_t(tickTime.second) - playback.lastSecond) * 1000 +
            (int32_t(tickTime.millisecond) - playback.lastMillisecond);
        std::snprintf(text, sizeof text, "%06u @ %06dms", playback.frameCounter, elapsed);
    } else {
        std::snprintf(text, sizeof text, "%06u/%06u", playback.frameCounter, file_->frameCount());
    }
    ui_.setText(control::kFrameCounter, text);
}

void Engine::resetTracker() {
    playback.clearOverlays = true;
    if (playback.cameraMode) playback.frameCounter = 1;
    table->reset();
}

void Engine::renderFrame(const cv::Mat& grey) {
    halvex::renderFrame(grey.data, *layers, *displayCanvas, *table, *pickMap, playback.clearOverlays,
                        settings.viewMode, settings.showMask);
}

void Engine::buildMask(const MaskPoint* freeHandPoint) {
    settings.mask.innerOn = settings.innerMaskOn ? 1 : 0;
    halvex::buildMask(*layers, settings.mask, settings.maskShape, freeHandPoint, maskPixels.get());
}

void Engine::show(const Layer& canvas) { ui_.present(canvas); }

void Engine::setMessage(const std::string& text) {
    heldMessage_.clear();
    ui_.setText(control::kMessages, text);
}

void Engine::reportFault(const std::string& text) {
    std::cerr << text << std::endl;
    ui_.setText(control::kMessages, text);
    heldMessage_ = text;
}

}  // namespace halvex
