/*
 * Drives an Engine with no window: the fixture builds it on a recording UI and a hand-set clock,
 * attaches a fake camera and starts it, and a test then stands in for the message loop by calling
 * the tick helpers. What the engine sends to the UI lands in maps keyed by control or timer id, so
 * a test reads the latest value, not the sequence of calls. The clip writers put AVI files in the
 * temporary folder, with frames told apart by their grey or carrying one dark spot to track.
 */
#pragma once
// The engine driven headless with a recording UI, a fixed clock and fakes.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "tests/support/fake_camera.h"
#include "tools/avi_writer.h"
#include "window/control_ids.h"

namespace halvex::test {

class RecordingUi : public EngineUi {
public:
    // An id is absent until the engine first writes it: count(id) == 0 proves a label untouched,
    // and at(id) throws.
    std::map<int, std::string> texts;
    std::map<int, bool> checks, enabled, visible;
    std::map<int, int> timers;  // running timer id -> delay
    int viewTab = 0;
    int presents = 0;
    std::string aviPath = "*.avi";
    int cameraAnswer = NO_CAMERA;
    CameraSource* cameraToOpen = nullptr;
    int cameraNumber = 0;

    // Recorded under the numbers of the window's controls that show them.
    void showFrameCounter(const std::string& t) override { texts[control::kFrameCounter] = t; }
    void showMessage(const std::string& t) override { texts[control::kMessages] = t; }
    void showTrackingStatus(const std::string& time, const std::string& count) override {
        texts[control::kTrackTime] = time;
        texts[control::kParticleCount] = count;
    }
    void showThreshold(uint32_t v) override { texts[control::kThresholdLabel] = std::to_string(v); }
    void showSampling(uint32_t v) override { texts[control::kSamplingLabel] = std::to_string(v); }
    void showPosition(const std::string& t) override { texts[control::kPosition] = t; }
    void setPlaybackState(PlaybackState s) override {
        enabled[control::kPause] = enabled[control::kStep] = s == PlaybackState::kFileChosen;
    }
    void setCameraMode(bool on) override {
        for (int id : {control::kPlay, control::kPause, control::kStep}) visible[id] = !on;
    }
    void cameraNotConnected() override { checks[control::kConnectCamera] = false; }
    void setPolarity(bool dark) override {
        checks[control::kBlack] = dark;
        checks[control::kWhite] = !dark;
    }
    void setMaskShape(int32_t shape) override {
        checks[control::kCircle] = shape == kCircle;
        checks[control::kSquare] = shape != kCircle;
    }
    void setMaskShown(bool shown) override { checks[control::kShowMask] = shown; }
    void setInnerMask(bool on) override { checks[control::kInnerMask] = on; }
    void setViewTab(int index) override { viewTab = index; }
    // Starting a running timer replaces its delay, so there is one entry per id; nothing fires by
    // itself.
    void startTimer(int id, int delay) override { timers[id] = delay; }
    void stopTimer(int id) override { timers.erase(id); }
    void present(const Layer&) override { ++presents; }
    std::string chooseAviFile() override { return aviPath; }
    int runCameraChooser() override {
        // Opens the capture before answering; with NO_CAMERA nothing is opened, even if
        // cameraToOpen is set.
        if (cameraAnswer != NO_CAMERA && cameraToOpen) cameraToOpen->createCapture(cameraNumber);
        return cameraAnswer;
    }
    bool running(int id) const { return timers.count(id) != 0; }
};

class SteppingClock : public Clock {
public:
    // Stands still until a test assigns a new value; now() does not advance it.
    TickTime time{2026, 12, 3, 16, 10, 20, 30, 400};
    TickTime now() override { return time; }
};

// An 8-bit grey clip whose frame k is uniformly grey k % 200 + 20.
inline std::string writeNumberedClip(const std::string& name, uint32_t frames) {
    AviFormat format;
    format.palette = greyPalette();
    std::vector<std::vector<uint8_t>> pictures;
    // The grey runs from 20 to 219 and repeats after 200 frames, so frames 0 and 200 look alike.
    for (uint32_t k = 0; k < frames; ++k) pictures.emplace_back(640 * 480, uint8_t(k % 200 + 20));
    const std::string path = ::testing::TempDir() + "/" + name;
    writeBytes(path, makeAvi(format, pictures));
    return path;
}

// Must keep the formula of writeNumberedClip; frame 249 gives 69.
inline uint8_t greyOfFrame(uint32_t k) { return uint8_t(k % 200 + 20); }

// 640 x 480 grey 200, bottom row first, with a dark 9 x 9 spot centred 60 px
// right of the mask centre (322, display row 281 = stored row 201): one
// particle for the tracker in every frame.
inline std::vector<uint8_t> pictureWithSpot() {
    std::vector<uint8_t> p(640 * 480, 200);
    // Nine rows around 201 and nine columns around 382 = 322 + 60.
    for (int r = 197; r <= 205; ++r)
        for (int c = 378; c <= 386; ++c) p[r * 640 + c] = 100;
    return p;
}

// An 8-bit grey clip of pictureWithSpot() frames.
inline std::string writeSpotClip(const std::string& name, uint32_t frames) {
    AviFormat format;
    format.palette = greyPalette();
    const std::vector<std::vector<uint8_t>> pictures(frames, pictureWithSpot());
    const std::string path = ::testing::TempDir() + "/" + name;
    writeBytes(path, makeAvi(format, pictures));
    return path;
}

struct EngineFixture : ::testing::Test {
    RecordingUi ui;
    SteppingClock clock;
    FakeCamera camera;
    // Declared last and so destroyed first, while the ui, clock and camera it was given still
    // exist.
    std::unique_ptr<Engine> engine;

    void SetUp() override {
        engine = std::make_unique<Engine>(ui, clock);
        engine->setCamera(&camera);
        ui.cameraToOpen = &camera;
        engine->startUp(clock.time, ::testing::TempDir(), "/nonexistent/combos.dat");
    }
    // One call is one firing, whatever delay ui.timers holds and even when the timer is not
    // running.
    void fileTick() { engine->frameTick(kFileTimer); }
    void cameraTick() { engine->frameTick(kCameraTimer); }
    // One pixel near the middle identifies the frame, because numbered frames are uniform.
    uint8_t shownGrey() const { return engine->frame().pixels[240 * 640 + 320]; }
};

}  // namespace halvex::test
