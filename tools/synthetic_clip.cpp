/*
 * Makes a test clip in which pictures and truth both follow from path parameters drawn once in the
 * constructor. A position is a formula of the frame number and the noise is a hash of seed, frame
 * and pixel, so frames can be made in any order and repeat exactly. render and truth use the same
 * visibility test and centre formula, which keeps the CSV in step with the picture. writeClip
 * renders each frame, converts it to the AVI's stored layout, writes it and then adds its truth
 * rows.
 */
#include "tools/synthetic_clip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>

namespace halvex {
namespace {

// splitmix64: small, fast and the same on every platform, unlike the
// standard library's distributions.
uint64_t mix(uint64_t z) {
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    double uniform(double lo, double hi) {
        // The state is replaced by its own hash. Its top 53 bits, as many as a double holds
        // exactly, are scaled by 2^-53 to a share from 0 up to but not including 1.
        state_ = mix(state_);
        return lo + (hi - lo) * double(state_ >> 11) * 0x1.0p-53;
    }

private:
    uint64_t state_;
};

constexpr int kBackground = 95;  // left edge; the gradient adds up to 10 to the right
constexpr int kNoise = 2;        // noise in [-2, 2]

}  // namespace

SyntheticClip::SyntheticClip(const ClipOptions& options) : options_(options) {
    Random rng(options.seed);
    // The middle radius, 100 px, turns pixels per frame into radians: 2 px/frame becomes 0.02. At
    // radius 145 that same angle covers 2.9 px.
    const double mid = (kClipInnerRadius + kClipOuterRadius) / 2;
    // The order of the draws is part of the result: adding or moving one changes later paths for
    // the same seed. Raising the particle count leaves the earlier paths as they were.
    for (uint32_t i = 0; i < options.particles; ++i) {
        Path p{};
        // Drawn before the radius because it narrows the radius's range: a swing of 25 leaves 80
        // to 120, so the path stays within 55 to 145.
        p.swing = rng.uniform(5, 25);
        p.radius = rng.uniform(kClipInnerRadius + p.swing, kClipOuterRadius - p.swing);
        p.swingSpeed = rng.uniform(0.01, 0.05);
        p.swingPhase = rng.uniform(0, 2 * std::numbers::pi);
        p.angle = rng.uniform(0, 2 * std::numbers::pi);
        // 0.8 to 2 pixels per frame along the ring, either way round.
        const double speed = rng.uniform(0.8, 2.0) / mid;
        p.angularSpeed = rng.uniform(0, 1) < 0.5 ? -speed : speed;
        // Every other particle hides once for 4 to 12 frames.
        if (i % 2 == 1 && options.frames > 24) {
            // The casts drop fractions, so hiding starts at frames - 13 at the latest and lasts at
            // most 12 frames. With 250 frames that is 237 to 249, and the particle shows again in
            // the last frame, 249.
            p.hiddenFrom = uint32_t(rng.uniform(10, options.frames - 12));
            p.hiddenUntil = p.hiddenFrom + uint32_t(rng.uniform(4, 13));
        }
        paths_.push_back(p);
    }
}

bool SyntheticClip::visible(const Path& p, uint32_t frame) const {
    // A particle that never hides has both limits at zero, and the second test then holds for all
    // frames.
    return frame < p.hiddenFrom || frame >= p.hiddenUntil;
}

void SyntheticClip::centre(const Path& p, uint32_t frame, double& x, double& y) {
    const double t = frame;
    const double r = p.radius + p.swing * std::sin(p.swingSpeed * t + p.swingPhase);
    const double a = p.angle + p.angularSpeed * t;
    x = kClipCentreX + r * std::cos(a);
    // Rows grow downwards, so the sine is subtracted: at angle pi/2 and r = 100 the centre is at
    // row 181, above the ring's middle.
    y = kClipCentreY - r * std::sin(a);
}

uint8_t SyntheticClip::background(int x, int y, uint32_t frame) const {
    // The pixel index stays below 2^32, so it does not overlap the frame number in the upper half.
    const uint64_t h = mix(options_.seed ^ (uint64_t(frame) << 32) ^ uint64_t(y * kClipWidth + x));
    const int noise = int(h % (2 * kNoise + 1)) - kNoise;
    // The division is in whole numbers, giving steps from 0 at the left edge to 10 at column 639.
    // With noise the result lies in 93 to 107.
    return uint8_t(kBackground + x * 10 / (kClipWidth - 1) + noise);
}

void SyntheticClip::render(uint32_t frame, uint8_t* grey) const {
    for (int y = 0; y < kClipHeight; ++y) {
        for (int x = 0; x < kClipWidth; ++x) grey[y * kClipWidth + x] = background(x, y, frame);
    }
    const int sign = options_.bright ? 1 : -1;
    const int reach = int(std::ceil(kClipParticleRadius + 0.5));
    for (const Path& p : paths_) {
        if (!visible(p, frame)) continue;
        double cx, cy;
        centre(p, frame, cx, cy);
        // int() drops the fraction, hence the extra column on the right. For cx = 100.7 and a
        // reach of 4 the box is 96 to 105, while the spot spans 96.7 to 104.7.
        const int x0 = std::max(0, int(cx) - reach), x1 = std::min(kClipWidth - 1, int(cx) + reach + 1);
        const int y0 = std::max(0, int(cy) - reach), y1 = std::min(kClipHeight - 1, int(cy) + reach + 1);
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                // Pixel (x, y) is centred on (x, y); an edge pixel is shaded by its coverage.
                const double d = std::hypot(x - cx, y - cy);
                // Full up to 3 px from the centre, half at 3.5 (30 grey levels), nothing from 4
                // on.
                const double cover = std::clamp(kClipParticleRadius + 0.5 - d, 0.0, 1.0);
                if (cover <= 0) continue;
                // The background is computed afresh, not read from the picture, so overlapping
                // particles do not add their contrasts. Values stay within 33 to 167 and fit a
                // byte.
                const int value = background(x, y, frame) + sign * int(std::lround(kClipContrast * cover));
                uint8_t& px = grey[y * kClipWidth + x];
                // Where particles overlap the stronger one shows.
                px = uint8_t(options_.bright ? std::max<int>(px, value) : std::min<int>(px, value));
            }
        }
    }
}

std::vector<TruthPoint> SyntheticClip::truth(uint32_t frame) const {
    std::vector<TruthPoint> out;
    for (uint32_t i = 0; i < paths_.size(); ++i) {
        if (!visible(paths_[i], frame)) continue;
        // The path's index is the particle number, so a particle keeps its number after hiding.
        TruthPoint t{frame, i, 0, 0};
        centre(paths_[i], frame, t.x, t.y);
        out.push_back(t);
    }
    return out;
}

void SyntheticClip::encodeRows(const uint8_t* grey, std::vector<uint8_t>& rows) const {
    const int bytes = options_.depth / 8;
    rows.resize(dibRowBytes(kClipWidth, options_.depth) * kClipHeight);
    uint8_t* out = rows.data();
    for (int stored = 0; stored < kClipHeight; ++stored) {
        const uint8_t* src = grey + (kClipHeight - 1 - stored) * kClipWidth;  // bottom row first
        // A row of 640 pixels is a multiple of four bytes at each depth, so there is no padding
        // and out can run on from row to row.
        for (int x = 0; x < kClipWidth; ++x, out += bytes) {
            const int g = src[x];
            switch (bytes) {
                case 1:
                    out[0] = uint8_t(g);
                    break;
                case 2:  // two bytes summing to 3g
                    // For g = 100 the sum 300 is split into 255 and 45. Two bytes reach 510 at
                    // most, hence the limit of g = 170.
                    out[0] = uint8_t(std::min(255, 3 * g));
                    out[1] = uint8_t(std::min(255, 3 * g - out[0]));
                    break;
                default:
                    out[0] = out[1] = out[2] = uint8_t(g);
                    if (bytes == 4) out[3] = 0;
            }
        }
    }
}

AviFormat SyntheticClip::aviFormat() const {
    AviFormat f;
    f.width = kClipWidth;
    f.height = kClipHeight;
    f.bitCount = options_.depth;
    f.rate = 25;
    f.scale = 1;
    if (options_.depth == 8) f.palette = greyPalette();
    return f;
}

Status writeClip(const ClipOptions& options, const std::string& aviPath, const std::string& csvPath) {
    // Tested before the files are opened, because opening them discards their old contents.
    if (options.depth != 8 && options.depth != 16 && options.depth != 24 && options.depth != 32)
        return Status::failure("depth must be 8, 16, 24 or 32");
    std::ofstream avi(aviPath, std::ios::binary | std::ios::trunc);
    if (!avi) return Status::failure("cannot write " + aviPath);
    std::ofstream csv(csvPath, std::ios::trunc);
    if (!csv) return Status::failure("cannot write " + csvPath);
    const SyntheticClip clip(options);
    AviWriter writer(avi, clip.aviFormat(), options.frames);
    std::vector<uint8_t> grey(kClipWidth * kClipHeight);
    std::vector<uint8_t> rows;
    csv << "frame,particle,x,y\n";
    char line[96];
    for (uint32_t k = 0; k < options.frames; ++k) {
        clip.render(k, grey.data());
        clip.encodeRows(grey.data(), rows);
        writer.addFrame(rows);
        for (const TruthPoint& t : clip.truth(k)) {
            std::snprintf(line, sizeof line, "%u,%u,%.2f,%.2f\n", t.frame, t.particle, t.x, t.y);
            csv << line;
        }
    }
    writer.finish();
    if (!avi || !csv.flush()) return Status::failure("writing failed");
    return Status::success();
}

}  // namespace halvex
