/*
 * Simulates drifting, diffusing particles frame by frame and draws them as Gaussian spots on an
 * unevenly lit, noisy background. The constructor builds the background and the state of frame 0;
 * stateAt then steps the current state forward or restarts it from a checkpoint. Rendering and
 * truth both read that state, so a frame's picture and positions agree. Lighting, motion, noise
 * and blinking draw from separate random streams, and frames come out the same in whatever order
 * they are asked for. Options should pass checkRealisticOptions first, and since stateAt changes
 * shared members, one object cannot serve several threads without a lock.
 */
#include "tools/realistic_clip.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace halvex {
namespace {

// Going back costs at most 63 steps: frame 130 restarts from the checkpoint of frame 128 and
// advances twice. A larger spacing saves memory and costs steps.
constexpr uint32_t kCheckpointEvery = 64;
// Each is mixed with the seed to start its own stream. They have to differ from one another, and
// changing one changes the clips that existing seeds give.
constexpr uint64_t kMotionStream = 0x6D6F74696F6Eull;
constexpr uint64_t kNoiseStream = 0x6E6F697365ull;
constexpr uint64_t kLightStream = 0x6C69676874ull;
constexpr uint64_t kBlinkStream = 0x626C696E6Bull;

bool finite(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// How far a spot's light reaches from its centre, pixels.
int spotReach(double sigma) { return int(std::ceil(4 * sigma)) + 1; }

// The reach of the largest spot the options make.
int largestReach(const RealisticOptions& o) { return spotReach(std::max(o.sigma, o.sigmaHigh)); }

}  // namespace

// Returns the first broken rule, or an empty string when all hold. The finite test has to come
// first, because comparisons with NaN are false and would let it through the limits below.
std::string checkRealisticOptions(const RealisticOptions& o) {
    if (!finite({o.fps, o.sigma, o.sigmaHigh, o.contrastLow, o.contrastHigh, o.background, o.illumination,
                 o.noise, o.diffusion, o.directedFraction, o.speed, o.driftX, o.driftY, o.lifetime, o.blink,
                 o.coreLow, o.coreHigh}))
        return "every number must be finite";
    // The lower bound also keeps half and far, by which the constructor divides, above zero.
    if (o.width < 8 || o.height < 8 || o.width > 16384 || o.height > 16384)
        return "the size must be between 8 and 16384 pixels each way";
    if (o.frames == 0) return "at least one frame is needed";
    if (o.fps <= 0 || o.fps > 10000) return "the frame rate must be above 0 and at most 10000";
    if (o.particles > 100000) return "at most 100000 particles";
    if (o.sigma < 0.3 || o.sigma > 20 || o.sigmaHigh > 20)
        return "the spot sigma must be between 0.3 and 20 pixels";
    // A sigmaHigh of 0 means that there is no range and sigma holds for all particles.
    if (o.sigmaHigh > 0 && o.sigmaHigh < o.sigma) return "the sigma range must satisfy low <= high";
    if (o.contrastLow < 0 || o.contrastHigh < o.contrastLow || o.contrastHigh > 255)
        return "the contrast range must satisfy 0 <= low <= high <= 255";
    if (o.illumination < 0 || o.noise < 0 || o.noise > 100)
        return "illumination and noise must be >= 0 (noise <= 100)";
    if (o.diffusion < 0 || o.diffusion > 1000)
        return "the diffusion coefficient must be between 0 and 1000 px^2/frame";
    if (o.directedFraction < 0 || o.directedFraction > 1)
        return "the directed fraction must be between 0 and 1";
    if (o.speed < 0 || o.speed > 1000) return "the speed must be between 0 and 1000 px/frame";
    // Keeps the chance of dying per frame, 1 / lifetime, from exceeding 1.
    if (o.lifetime < 1) return "the mean lifetime must be at least one frame";
    if (o.blink < 0 || o.blink >= 1) return "the blinking chance must be at least 0 and below 1";
    if (o.coreLow < 0 || o.coreHigh < o.coreLow || o.coreHigh > 10)
        return "the core range must satisfy 0 <= low <= high <= 10";
    return {};
}

RealisticClip::RealisticClip(const RealisticOptions& options) : options_(options) {
    const int w = options.width, h = options.height;
    // Wide enough that a particle at the outer edge of the world casts no light into the picture,
    // so replacing it there goes unseen. Sigma 1.6 reaches ceil(6.4) + 1 = 8 pixels, which gives a
    // margin of 10.
    margin_ = largestReach(options) + 2.0;

    // Uneven lighting: a linear slope along a random heading mixed with a
    // vignette around a point near the middle, scaled to +-illumination.
    ClipRandom light(mixBits(options.seed ^ kLightStream));
    const double heading = light.uniform(0, 2 * std::numbers::pi);
    const double cx = w * light.uniform(0.35, 0.65), cy = h * light.uniform(0.35, 0.65);
    const double slopeShare = light.uniform(0.4, 0.7);
    const double ux = std::cos(heading), uy = std::sin(heading);
    // The slope's value at the farthest corner, so that dividing by it gives -1..1. With heading 0
    // and width 640 it is 319.5, and column 639 gets (639 - 319.5) / 319.5 = 1.
    const double half = (std::abs(ux) * (w - 1) + std::abs(uy) * (h - 1)) / 2;
    // Distance to the farthest corner, which keeps d within 0..1 and so the vignette within -1..1.
    double far = 0;
    for (const double x : {0.0, w - 1.0})
        for (const double y : {0.0, h - 1.0}) far = std::max(far, std::hypot(x - cx, y - cy));
    background_.resize(size_t(w) * size_t(h));
    double lowest = 1e9, highest = -1e9;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double slope = ((x - (w - 1) / 2.0) * ux + (y - (h - 1) / 2.0) * uy) / half;  // -1..1
            const double d = std::hypot(x - cx, y - cy) / far;
            const double vignette = 1 - 2 * d * d;  // -1..1
            const double shape = slopeShare * slope + (1 - slopeShare) * vignette;
            background_[size_t(y) * w + x] = float(shape);
            lowest = std::min(lowest, shape);
            highest = std::max(highest, shape);
        }
    }
    // Stretched so that the darkest and brightest places of the lighting
    // reach -illumination and +illumination.
    const double mid = (lowest + highest) / 2, span = std::max(1e-9, (highest - lowest) / 2);
    // With background 120 and illumination 30 the extremes become 90 and 150. The floor on span
    // avoids a division by zero should the shape be flat.
    for (float& v : background_) v = float(options.background + options.illumination * (v - mid) / span);

    // Enough particles in the world (the picture and its margin) that the
    // picture holds `particles` on average.
    const double world = (w + 2 * margin_) * (h + 2 * margin_);
    // For 640 x 480 and a margin of 10, 150 particles become 150 * 330000 / 307200, rounded to
    // 161.
    const size_t count = size_t(std::lround(options.particles * world / (double(w) * h)));
    ClipRandom rng(mixBits(options.seed ^ kMotionStream));
    State first;
    first.particles.reserve(count);
    for (size_t i = 0; i < count; ++i) first.particles.push_back(newParticle(rng));
    // Saved after the draws above, so that advance carries on with the stream instead of repeating
    // it.
    first.random = rng.state();
    // Numbers are given before the state is stored, so a restart from frame 0 hands out the same
    // ones again.
    markVisible(first);
    checkpoints_.push_back(first);
    current_ = first;
}

RealisticClip::Particle RealisticClip::newParticle(ClipRandom& rng) const {
    Particle p{};
    // Pixel centres lie on whole numbers, so the picture itself spans -0.5 to width - 0.5; the
    // margin is added outside that.
    p.x = rng.uniform(-0.5 - margin_, options_.width - 0.5 + margin_);
    p.y = rng.uniform(-0.5 - margin_, options_.height - 0.5 + margin_);
    p.contrast = float(rng.uniform(options_.contrastLow, options_.contrastHigh));
    // Drawn only for clips that have cores, so other clips keep their bytes.
    if (options_.coreHigh > 0) p.core = float(rng.uniform(options_.coreLow, options_.coreHigh));
    // Likewise for a range of sizes.
    p.sigma = options_.sigma;
    if (options_.sigmaHigh > options_.sigma) p.sigma = rng.uniform(options_.sigma, options_.sigmaHigh);
    // Direction is drawn for undirected particles too, so the number of draws per particle does
    // not depend on directedFraction.
    const double directed = rng.uniform();
    const double angle = rng.uniform(0, 2 * std::numbers::pi);
    if (directed < options_.directedFraction) {
        p.vx = options_.speed * std::cos(angle);
        p.vy = options_.speed * std::sin(angle);
    }
    // No number yet; markVisible gives one when the particle is inside the picture.
    p.id = -1;
    return p;
}

// Gives the next number to each particle that is inside without one and takes it away outside, so
// a return counts as a new particle. The bounds are half-open: at width 640, x = -0.5 is inside
// and x = 639.5 is not.
void RealisticClip::markVisible(State& s) const {
    const double right = options_.width - 0.5, bottom = options_.height - 0.5;
    for (Particle& p : s.particles) {
        const bool inside = p.x >= -0.5 && p.x < right && p.y >= -0.5 && p.y < bottom;
        if (!inside)
            p.id = -1;
        else if (p.id < 0)
            p.id = int64_t(s.nextId++);
    }
}

// Moves the state on by one frame. The random generator is taken from the state and put back at
// the end, so replaying from a checkpoint repeats the same motion, births and numbers.
void RealisticClip::advance(State& s) const {
    ClipRandom rng(s.random);
    // Brownian motion has variance 2 D per axis and frame: D = 1 gives a standard deviation of
    // about 1.41 pixels.
    const double step = std::sqrt(2 * options_.diffusion);
    // A constant chance per frame makes the mean life equal to lifetime: 100 frames give 0.01.
    const double deathChance = 1 / options_.lifetime;
    const double lo = -0.5 - margin_;
    const double right = options_.width - 0.5 + margin_, bottom = options_.height - 0.5 + margin_;
    for (Particle& p : s.particles) {
        p.x += p.vx + options_.driftX + step * rng.normal();
        p.y += p.vy + options_.driftY + step * rng.normal();
        if (options_.births) {
            // A particle that leaves the world, or whose life ends, is replaced
            // by a new one somewhere in it: some are born in the margin and
            // enter through an edge.
            const bool dies = rng.uniform() < deathChance;
            const bool gone = p.x < lo || p.x >= right || p.y < lo || p.y >= bottom;
            // The replacement takes the same slot, which keeps the number of particles constant,
            // and its id of -1 makes it count as a new particle.
            if (dies || gone) p = newParticle(rng);
        }
    }
    s.random = rng.state();
    ++s.frame;
    markVisible(s);
}

// Decided by a hash of the particle's number and the frame, so that blinking
// leaves the motion and the noise as they would be without it.
bool RealisticClip::blinkedOut(const Particle& p, uint32_t frame) const {
    if (options_.blink <= 0 || p.id < 0) return false;
    // The number fills the upper 32 bits and the frame the lower 32, so neighbouring pairs do not
    // share a key.
    const uint64_t h = mixBits(mixBits(options_.seed ^ kBlinkStream) ^ (uint64_t(p.id) << 32 | frame));
    // The top 53 bits times 2^-53 give an exact double from 0 to just below 1.
    return double(h >> 11) * 0x1.0p-53 < options_.blink;
}

// The result refers to current_, so it holds only until the next call that moves the state.
const RealisticClip::State& RealisticClip::stateAt(uint32_t frame) {
    // Limited to the checkpoints made so far: with those of frames 0 and 64 alone, frame 200 gives
    // min(3, 1) = 1.
    const size_t c = std::min<size_t>(frame / kCheckpointEvery, checkpoints_.size() - 1);
    // Loads the checkpoint when the current state is past the frame or when the checkpoint is
    // nearer to it; otherwise the walk goes on from where it stands.
    if (current_.frame > frame || current_.frame < c * kCheckpointEvery) current_ = checkpoints_[c];
    while (current_.frame < frame) {
        advance(current_);
        // Stored only when it is the next in line, so replayed frames add no duplicates and entry
        // k stays the state of frame 64 k.
        if (current_.frame % kCheckpointEvery == 0 &&
            current_.frame / kCheckpointEvery == checkpoints_.size())
            checkpoints_.push_back(current_);
    }
    return current_;
}

void RealisticClip::renderFloat(uint32_t frame, float* out) {
    const int w = options_.width, h = options_.height;
    std::copy(background_.begin(), background_.end(), out);

    const State& s = stateAt(frame);
    const float sign = options_.bright ? 1.0f : -1.0f;
    const bool cores = options_.coreHigh > 0;
    const int reach = largestReach(options_);
    // A spot of reach r covers at most 2 r + 1 pixels per axis, so buffers sized for the largest
    // spot serve them all.
    std::vector<double> ex(size_t(2 * reach + 2)), ey(size_t(2 * reach + 2));
    // Adds a Gaussian of `peak` grey levels: each pixel gets its mean over
    // the pixel's own square, the product of the two axes' integrals over
    // [c - 0.5, c + 0.5].
    auto addGaussian = [&](double cx, double cy, double sigma, double peak) {
        const double scale = 1 / (sigma * std::numbers::sqrt2);
        // The integral of exp(-u^2 / 2 sigma^2) from a to b is norm * (erf(b scale) - erf(a scale)).
        const double norm = sigma * std::sqrt(std::numbers::pi / 2);
        const int r = spotReach(sigma);
        // Cuts the window to the picture: a centre at -3 with reach 8 still lights columns 0 to 5.
        // An empty window means that the spot lies wholly outside.
        const int x0 = std::max(0, int(std::ceil(cx - r))), x1 = std::min(w - 1, int(std::floor(cx + r)));
        const int y0 = std::max(0, int(std::ceil(cy - r))), y1 = std::min(h - 1, int(std::floor(cy + r)));
        if (x0 > x1 || y0 > y1) return;
        for (int x = x0; x <= x1; ++x)
            ex[size_t(x - x0)] = norm * (std::erf((x + 0.5 - cx) * scale) - std::erf((x - 0.5 - cx) * scale));
        for (int y = y0; y <= y1; ++y)
            ey[size_t(y - y0)] = norm * (std::erf((y + 0.5 - cy) * scale) - std::erf((y - 0.5 - cy) * scale));
        for (int y = y0; y <= y1; ++y) {
            float* row = out + size_t(y) * w;
            const double a = peak * ey[size_t(y - y0)];
            for (int x = x0; x <= x1; ++x) row[x] += float(a * ex[size_t(x - x0)]);
        }
    };
    for (const Particle& p : s.particles) {
        // truth makes the same test, so a blinking particle loses its spot and its row together.
        if (blinkedOut(p, frame)) continue;
        addGaussian(p.x, p.y, p.sigma, sign * p.contrast);
        // With contrast 30 and core 1.5, a dark spot of peak -30 gets a narrower one of +45,
        // leaving a bright centre in a dark ring.
        if (cores) addGaussian(p.x, p.y, p.sigma * kCoreSigmaShare, -sign * p.contrast * p.core);
    }

    if (options_.noise > 0) {
        const NormalTable& normal = NormalTable::instance();
        // Started from the seed and the frame alone, so a frame's noise does not depend on which
        // frames were drawn before.
        ClipRandom rng(mixBits(options_.seed ^ kNoiseStream) + frame * 0xD1B54A32D192ED03ull);
        const float sd = float(options_.noise);
        const size_t n = size_t(w) * size_t(h);
        uint64_t bits = 0;
        for (size_t i = 0; i < n; ++i) {
            // One 64-bit draw serves four pixels, 16 bits each, as indices into the table of
            // normal values.
            if (i % 4 == 0) bits = rng.next();
            out[i] += sd * normal[uint16_t(bits >> (16 * (i % 4)))];
        }
    }
}

void RealisticClip::render(uint32_t frame, uint8_t* grey) {
    std::vector<float> picture(size_t(options_.width) * size_t(options_.height));
    renderFloat(frame, picture.data());
    // Adding 0.5 before floor rounds to the nearest level, and the clamp comes before the cast
    // because converting an out-of-range float is undefined.
    for (size_t i = 0; i < picture.size(); ++i)
        grey[i] = uint8_t(std::clamp(std::floor(picture[i] + 0.5f), 0.0f, 255.0f));
}

cv::Mat RealisticClip::renderMat(uint32_t frame) {
    cv::Mat m(options_.height, options_.width, CV_8UC1);
    // A newly allocated Mat has no gaps between its rows, so render can fill it as one block.
    render(frame, m.ptr<uint8_t>());
    return m;
}

void RealisticClip::render16(uint32_t frame, uint16_t* out) {
    std::vector<float> picture(size_t(options_.width) * size_t(options_.height));
    renderFloat(frame, picture.data());
    // Maps 0 to 100 and 255 to 4000; 120 becomes 1935. Values above 255 go on past 4000 instead of
    // being cut there.
    const float gain = 3900.0f / 255.0f;
    for (size_t i = 0; i < picture.size(); ++i)
        out[i] = uint16_t(std::clamp(std::floor(100.0f + picture[i] * gain + 0.5f), 0.0f, 65535.0f));
}

std::vector<TruthPoint> RealisticClip::truth(uint32_t frame) {
    const State& s = stateAt(frame);
    std::vector<TruthPoint> out;
    for (const Particle& p : s.particles)
        if (p.id >= 0 && !blinkedOut(p, frame)) out.push_back({frame, uint32_t(p.id), p.x, p.y});
    // Slots are reused by later particles, so their order in the state is not the order of the
    // numbers.
    std::sort(out.begin(), out.end(),
              [](const TruthPoint& a, const TruthPoint& b) { return a.particle < b.particle; });
    return out;
}

}  // namespace halvex
