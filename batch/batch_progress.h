#pragma once
// The progress bar of a batch run (frames done, frames per second, time
// left), redrawn in place on a terminal a few times per second, and the
// one-line summary at the end.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace halvex {

struct BatchSummary {
    uint32_t frames = 0;
    uint32_t trackedFrames = 0;  // frames that gave the tracker a slot
    uint32_t tracks = 0;
    uint64_t particles = 0;  // detected points over all tracked frames
    double seconds = 0;
};

// "N frames, T tracked frames, K tracks, P particles, F frames per second"
std::string formatSummary(const BatchSummary& summary);

// The bar for `done` of `total` frames at `fps`: "[####....] 120/250 frames, 812 fps, 0:00:01 left".
std::string formatProgress(uint32_t done, uint32_t total, double fps);

class BatchProgress {
public:
    // Draws only when `out` is a terminal.
    BatchProgress(std::FILE* out, uint32_t total);
    void update(uint32_t done) {
        // Looking at the clock every frame would cost more than the bar.
        if (enabled_ && (done & 15u) == 0) redraw(done);
    }
    // Clears the bar; returns the seconds since construction.
    double finish();
    // Clears the bar so that a message can take its line; the next update draws it again.
    void clearLine();

private:
    void redraw(uint32_t done);

    std::FILE* out_;
    uint32_t total_;
    bool enabled_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace halvex
