#pragma once
// Realistic clips with known particle positions: hundreds of Gaussian spots of
// chosen width and contrast on an unevenly lit background with camera noise,
// moving by Brownian motion (some also along a straight heading), appearing
// and leaving, also through the picture's edges. Pictures of any size are made
// in memory, one frame at a time; everything follows from the seed.
//
// Positions are in the picture's own pixels: x is the column, y the row from
// the top, and pixel (c, r) has its centre at (c, r). Each spot is the
// pixel-area integral of a Gaussian, so its intensity-weighted centroid is
// exactly the stated position (away from the edges, before noise).
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "tools/clip_random.h"
#include "tools/synthetic_clip.h"  // TruthPoint

namespace halvex {

// A bright-field core's sigma as a share of its spot's.
inline constexpr double kCoreSigmaShare = 0.4;

struct RealisticOptions {
    int width = 640;
    int height = 480;
    uint32_t frames = 300;
    double fps = 25;
    // Mean number of particles inside the picture.
    uint32_t particles = 150;
    double sigma = 1.6;           // spot radius (Gaussian sigma), pixels; with
    double sigmaHigh = 0;         // a higher sigmaHigh, each particle's is drawn
                                  // evenly from [sigma, sigmaHigh] (its size or focus)
    double contrastLow = 18;      // each particle's peak contrast, grey levels,
    double contrastHigh = 34;     // drawn evenly from [low, high]
    bool bright = false;          // spots brighter than the background
    double background = 120;      // mean grey of the background
    double illumination = 30;     // the background's uneven lighting reaches +-this
    double noise = 4;             // additive Gaussian camera noise (sigma, grey levels)
    double diffusion = 1.0;       // D in px^2/frame: each axis moves N(0, sqrt(2 D)) a frame
    double directedFraction = 0;  // share of particles that also travel along a heading
    double speed = 0;             // their speed, px/frame
    double driftX = 0;            // motion common to all particles, px/frame
    double driftY = 0;
    bool births = true;     // particles appear and leave (else they live throughout)
    double lifetime = 100;  // mean life in frames when births are on
    double blink = 0;       // chance that a particle in the picture goes unseen in a frame
                            // (not drawn, no truth row; it keeps its number)
    // Bright-field beads: each spot also gets a core of the opposite sign,
    // a share of its peak contrast drawn evenly from [low, high] per particle
    // (its focus), with a sigma of kCoreSigmaShare of the spot's. Above 1,
    // the core outshines the spot's middle: a dark ring round a bright centre.
    double coreLow = 0;
    double coreHigh = 0;
    uint64_t seed = 1;
};

// Empty when the options make a clip, else what is wrong with them.
std::string checkRealisticOptions(const RealisticOptions& options);

class RealisticClip {
public:
    // The options must pass checkRealisticOptions.
    explicit RealisticClip(const RealisticOptions& options);

    const RealisticOptions& options() const { return options_; }
    int width() const { return options_.width; }
    int height() const { return options_.height; }

    // The picture of `frame` in grey levels before rounding: width x height
    // floats, top row first. Frames may be asked for in any order; asking in
    // order is cheapest.
    void renderFloat(uint32_t frame, float* out);
    // 8-bit picture (rounded, clipped to 0..255), top row first, rows packed.
    void render(uint32_t frame, uint8_t* grey);
    // The same as an 8-bit single-channel matrix.
    cv::Mat renderMat(uint32_t frame);
    // 16-bit picture: the 8-bit scale stretched onto a camera's range,
    // 0 -> 100 and 255 -> 4000, rounded before clipping, so the noise keeps
    // its finer steps.
    void render16(uint32_t frame, uint16_t* out);

    // Particles whose centre lies inside the picture in `frame`
    // (-0.5 <= x < width - 0.5, the same for y), by particle number. A particle
    // that leaves the picture and comes back counts as a new one.
    std::vector<TruthPoint> truth(uint32_t frame);

private:
    struct Particle {
        double x, y;     // centre
        double vx, vy;   // own heading per frame (zero for Brownian only)
        float contrast;  // peak grey levels
        float core;      // the opposite-signed core's share of the contrast
        double sigma;    // the spot's radius, pixels
        int64_t id;      // truth number while inside the picture, else -1
    };
    struct State {
        uint32_t frame = 0;
        uint64_t random = 0;  // the motion's random stream
        uint64_t nextId = 0;
        std::vector<Particle> particles;
    };

    Particle newParticle(ClipRandom& rng) const;
    void markVisible(State& s) const;
    void advance(State& s) const;
    bool blinkedOut(const Particle& p, uint32_t frame) const;
    const State& stateAt(uint32_t frame);

    RealisticOptions options_;
    double margin_ = 0;               // the particles' world reaches this far beyond the edges
    std::vector<float> background_;   // lit background, width x height
    std::vector<State> checkpoints_;  // every kCheckpointEvery frames, from frame 0
    State current_;
};

}  // namespace halvex
