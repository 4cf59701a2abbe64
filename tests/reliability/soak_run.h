#pragma once
// A long camera run of the engine, shared by the soak test and the memory
// benchmark: a looping synthetic clip whose particles cross, vanish and come
// back, every tick tracked, for as many ticks as asked.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "engine/headless_ui.h"
#include "tools/synthetic_clip.h"
#include "video/camera_source.h"

namespace halvex::soak {

// Plays a few dozen rendered pictures forwards and backwards without end, so
// that motion stays smooth while memory stays that of a short clip.
class LoopCamera : public CameraSource {
public:
    LoopCamera(uint32_t particles, uint32_t loopFrames, uint64_t seed) {
        ClipOptions options;
        options.frames = loopFrames;
        options.particles = particles;
        options.seed = seed;
        const SyntheticClip clip(options);
        std::vector<uint8_t> grey(kFrameBytes);
        for (uint32_t f = 0; f < loopFrames; ++f) {
            clip.render(f, grey.data());
            // The clip is drawn top row first; the frame buffer holds the bottom row first.
            std::vector<uint8_t>& p = pictures_.emplace_back(kFrameBytes);
            for (int r = 0; r < kSourceRows; ++r)
                std::memcpy(&p[size_t(r) * kImageWidth], &grey[size_t(kSourceRows - 1 - r) * kImageWidth],
                            kImageWidth);
        }
    }
    bool createCapture(int) override { return open_ = true; }
    const uint8_t* grabFrame() override {
        const size_t n = pictures_.size();
        const size_t k = step_++ % (2 * n - 2);
        return pictures_[k < n ? k : 2 * n - 2 - k].data();
    }
    void releaseCapture() override { open_ = false; }
    bool isOpen() const override { return open_; }

private:
    std::vector<std::vector<uint8_t>> pictures_;
    size_t step_ = 0;
    bool open_ = false;
};

class CameraUi : public HeadlessUi {
public:
    explicit CameraUi(CameraSource& camera) : camera_(camera) {}
    int runCameraChooser() override { return camera_.createCapture(0) ? 0 : NO_CAMERA; }

private:
    CameraSource& camera_;
};

class MillisecondClock : public Clock {
public:
    TickTime now() override {
        ++ms_;
        TickTime t{2026, 12, 3, 16, 0, 0, 0, 0};
        t.millisecond = uint16_t(ms_ % 1000);
        t.second = uint16_t(ms_ / 1000 % 60);
        t.minute = uint16_t(ms_ / 60000 % 60);
        t.hour = uint16_t(ms_ / 3600000 % 24);
        return t;
    }

private:
    uint64_t ms_ = 0;
};

// The engine on the camera with tracking on at every tick.
class SoakRun {
public:
    SoakRun(uint32_t particles = 30, uint32_t loopFrames = 48, uint64_t seed = 7)
        : camera_(particles, loopFrames, seed), ui_(camera_), engine_(ui_, clock_) {
        engine_.setCamera(&camera_);
        engine_.startUp(clock_.now(), "/tmp", "/nonexistent/combos.dat");
        engine_.connectCamera();
        RunSettings run = engine_.runSettings();
        run.sampling = 0;
        engine_.applyRunSettings(run);
        engine_.toggleTracking();
    }

    // One camera tick; counts the ring's wraps.
    void tick() {
        const uint32_t before = engine_.table().currentSlot;
        engine_.frameTick(kCameraTimer);
        if (engine_.table().currentSlot < before) ++wraps_;
    }

    Engine& engine() { return engine_; }
    uint32_t wraps() const { return wraps_; }

private:
    LoopCamera camera_;
    CameraUi ui_;
    MillisecondClock clock_;
    Engine engine_;
    uint32_t wraps_ = 0;
};

}  // namespace halvex::soak
