#pragma once
// Synthetic clips with known particle paths: round particles a few pixels wide,
// darker (or brighter) than a mid-grey background with a gentle gradient and
// mild noise, moving along smooth paths in the ring that the default circular
// mask admits (centre column 322, display row 281, radius 160, hole 40).
// Paths may cross; some particles vanish for a few frames and come back.
// Everything follows from the seed.
#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"
#include "tools/avi_writer.h"

namespace halvex {

constexpr int kClipWidth = 640;
constexpr int kClipHeight = 480;
constexpr double kClipCentreX = 322.0;     // display column of the mask centre
constexpr double kClipCentreY = 281.0;     // display row (from the top) of the mask centre
constexpr double kClipInnerRadius = 55.0;  // particles stay between these radii
constexpr double kClipOuterRadius = 145.0;
constexpr double kClipParticleRadius = 3.5;
constexpr int kClipContrast = 60;

struct ClipOptions {
    uint32_t frames = 250;
    uint32_t particles = 8;
    uint16_t depth = 8;   // 8 (grey colour table), 16, 24 or 32 bits per pixel
    bool bright = false;  // particles brighter than the background
    uint64_t seed = 1;
};

// A particle's centre in display coordinates: x = column, y = row from the top,
// pixel (x, y) centred on whole numbers.
struct TruthPoint {
    uint32_t frame = 0;
    uint32_t particle = 0;
    double x = 0;
    double y = 0;
};

class SyntheticClip {
public:
    explicit SyntheticClip(const ClipOptions& options);

    const ClipOptions& options() const { return options_; }

    // Grey picture of `frame`: 640 x 480 bytes, top row first.
    void render(uint32_t frame, uint8_t* grey) const;
    // The particles visible in `frame`, in particle order.
    std::vector<TruthPoint> truth(uint32_t frame) const;

    // The AVI's stored rows for a grey picture at the clip's depth, bottom
    // row first, such that the frame loop's grey (channel sum / 3) gives the
    // picture back exactly (the clip's greys stay within 16-bit reach, 170).
    void encodeRows(const uint8_t* grey, std::vector<uint8_t>& rows) const;
    AviFormat aviFormat() const;

private:
    struct Path {
        double radius, swing, swingSpeed, swingPhase;  // radial distance over time
        double angle, angularSpeed;                    // angle over time
        uint32_t hiddenFrom, hiddenUntil;              // not visible in [from, until)
    };
    bool visible(const Path& p, uint32_t frame) const;
    static void centre(const Path& p, uint32_t frame, double& x, double& y);
    uint8_t background(int x, int y, uint32_t frame) const;

    ClipOptions options_;
    std::vector<Path> paths_;
};

// Writes the clip as an uncompressed AVI and its truth as CSV ("frame,particle,x,y",
// one row per visible particle per frame). A failure says why a file cannot
// be written.
Status writeClip(const ClipOptions& options, const std::string& aviPath, const std::string& csvPath);

}  // namespace halvex
