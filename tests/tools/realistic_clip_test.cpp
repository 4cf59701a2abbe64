/*
 * Renders synthetic clips and holds their pictures against the truth lists the same clip reports.
 * Spots are isolated by subtracting a clip with the same options but no particles, then measured
 * by centroid, spread or peak. Motion, births and blinking are checked from the truth lists over
 * many frames, with fixed seeds or wide enough samples behind the tolerances. The last tests cover
 * access to frames in any order and the refusal of bad options.
 */
#include "tools/realistic_clip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace halvex {
namespace {

// Noise is 0 so that a picture less its empty background holds the spots alone. The fixed seed
// keeps the number of usable spots the same from run to run, which the minimum counts in the tests
// rely on.
RealisticOptions quietOptions(bool bright) {
    RealisticOptions o;
    o.width = 320;
    o.height = 240;
    o.frames = 40;
    o.particles = 40;
    o.sigma = 1.6;
    o.contrastLow = 40;
    o.contrastHigh = 60;
    o.noise = 0;
    o.bright = bright;
    o.directedFraction = 0.5;
    o.speed = 1.5;
    o.seed = 11;
    return o;
}

// Particles just outside the picture also shade it: spots near the edges or
// near another particle are left out of checks of single spots.
bool aloneInside(const RealisticOptions& o, const std::vector<TruthPoint>& truth, const TruthPoint& t) {
    // With sigma 1.6 the reach is ceil(6.4) = 7, so in a 320 px wide picture cx must lie in
    // 14..305. Callers index a window of reach around the spot without bounds checks and depend on
    // this margin.
    const int reach = int(std::ceil(4 * o.sigma));
    const int cx = int(std::lround(t.x)), cy = int(std::lround(t.y));
    if (cx < 2 * reach || cy < 2 * reach || cx >= o.width - 2 * reach || cy >= o.height - 2 * reach)
        return false;
    // Neighbours nearer than 10 sigma, 16 px at sigma 1.6, would add their own light to the window
    // and pull the centroid.
    return std::none_of(truth.begin(), truth.end(), [&](const TruthPoint& u) {
        return u.particle != t.particle && std::hypot(u.x - t.x, u.y - t.y) < 10 * o.sigma;
    });
}

// Without noise, every isolated spot's intensity-weighted centroid (of the
// picture less the empty background) lies on the truth, and in the 8-bit
// picture its nearest pixel is the darkest (brightest) around and shows most
// of the contrast.
TEST(RealisticClip, SpotsSitExactlyWhereTheTruthSays) {
    for (const bool bright : {false, true}) {
        SCOPED_TRACE(bright ? "bright" : "dark");
        const RealisticOptions o = quietOptions(bright);
        RealisticOptions empty = o;
        empty.particles = 0;
        RealisticClip clip(o), backgroundOnly(empty);
        const size_t n = size_t(o.width) * o.height;
        std::vector<float> picture(n), background(n);
        std::vector<uint8_t> grey(n), greyBackground(n);
        // Frame 0 of the empty clip serves as background for all three frames, which holds only
        // while the background does not change with the frame number.
        backgroundOnly.renderFloat(0, background.data());
        backgroundOnly.render(0, greyBackground.data());
        const int reach = int(std::ceil(4 * o.sigma));
        // Makes a spot's difference from the background positive for dark and bright clips alike,
        // so one set of checks fits both.
        const int sign = bright ? 1 : -1;
        size_t checked = 0;
        for (const uint32_t k : {0u, 17u, 39u}) {
            clip.renderFloat(k, picture.data());
            clip.render(k, grey.data());
            const std::vector<TruthPoint> truth = clip.truth(k);
            for (const TruthPoint& t : truth) {
                if (!aloneInside(o, truth, t)) continue;
                const int cx = int(std::lround(t.x)), cy = int(std::lround(t.y));
                SCOPED_TRACE(::testing::Message() << "frame " << k << " particle " << t.particle);
                double sum = 0, sx = 0, sy = 0;
                // Starts below the lowest possible 8-bit difference, -255, so the first pixel
                // always replaces it.
                int extreme = -1000, ex = 0, ey = 0;
                for (int y = cy - reach; y <= cy + reach; ++y) {
                    for (int x = cx - reach; x <= cx + reach; ++x) {
                        const size_t i = size_t(y) * o.width + x;
                        const double c = sign * (double(picture[i]) - background[i]);
                        sum += c;
                        sx += c * x;
                        sy += c * y;
                        const int g = sign * (int(grey[i]) - greyBackground[i]);
                        if (g > extreme) {
                            extreme = g;
                            ex = x;
                            ey = y;
                        }
                    }
                }
                ASSERT_GT(sum, 0);
                // The centroid comes from the float picture, since rounding to whole grey levels
                // would blur a limit of 0.01 px.
                EXPECT_LT(std::hypot(sx / sum - t.x, sy / sum - t.y), 0.01);
                EXPECT_LE(std::max(std::abs(ex - t.x), std::abs(ey - t.y)), 1.0);
                // The weakest spot has contrast 40, so its peak must reach 28 grey levels.
                EXPECT_GE(extreme, 0.7 * o.contrastLow);
                ++checked;
            }
        }
        // Guards against passing with nearly every spot filtered out by aloneInside.
        EXPECT_GE(checked, 40u);
    }
}

// Bright-field beads: a dark ring round a bright centre, whose light still
// centres on the truth.
TEST(RealisticClip, BrightFieldCoresRingTheSpots) {
    RealisticOptions o = quietOptions(false);
    o.sigma = 3;
    // Equal ends pin the core to one value, so each bead has the same profile and fixed thresholds
    // can be used.
    o.coreLow = o.coreHigh = 1.6;
    RealisticOptions empty = o;
    empty.particles = 0;
    RealisticClip clip(o), backgroundOnly(empty);
    const size_t n = size_t(o.width) * o.height;
    std::vector<float> picture(n), background(n);
    const int reach = int(std::ceil(4 * o.sigma));
    size_t checked = 0;
    for (const uint32_t k : {5u, 20u, 35u}) {
        clip.renderFloat(k, picture.data());
        backgroundOnly.renderFloat(k, background.data());
        const std::vector<TruthPoint> truth = clip.truth(k);
        for (const TruthPoint& t : truth) {
            if (!aloneInside(o, truth, t)) continue;
            const int cx = int(std::lround(t.x)), cy = int(std::lround(t.y));
            SCOPED_TRACE(::testing::Message() << "particle " << t.particle);
            // The sign is fixed, as these beads are dark: the ring counts positive and the bright
            // centre negative.
            auto contrast = [&](int x, int y) {
                const size_t i = size_t(y) * o.width + x;
                return double(background[i]) - picture[i];  // dark: positive
            };
            double sum = 0, sx = 0, sy = 0;
            for (int y = cy - reach; y <= cy + reach; ++y)
                for (int x = cx - reach; x <= cx + reach; ++x) {
                    sum += contrast(x, y);
                    sx += contrast(x, y) * x;
                    sy += contrast(x, y) * y;
                }
            // Ring and core pull the sum in opposite directions; the centroid divides by it, so
            // the ring must outweigh the core.
            ASSERT_GT(sum, 0);
            EXPECT_LT(std::hypot(sx / sum - t.x, sy / sum - t.y), 0.01);
            // With contrast 40 the centre must be more than 8 levels brighter than the background,
            // and 3 px to the right, one sigma out, more than 8 levels darker.
            EXPECT_LT(contrast(cx, cy), -0.2 * o.contrastLow) << "the centre is brighter than the background";
            EXPECT_GT(contrast(cx + 3, cy), 0.2 * o.contrastLow) << "the ring is darker";
            ++checked;
        }
    }
    // Sigma 3 raises the margin to 24 px and the spacing to 30 px, so fewer spots pass the filter
    // than in the test above.
    EXPECT_GE(checked, 10u);
}

// A range of sizes: each particle keeps its own, drawn from the range, and
// its spot still centres on the truth.
TEST(RealisticClip, SizesSpreadOverTheirRange) {
    RealisticOptions o = quietOptions(false);
    o.sigma = 1.2;
    o.sigmaHigh = 3.5;
    o.particles = 30;
    RealisticOptions empty = o;
    empty.particles = 0;
    RealisticClip clip(o), backgroundOnly(empty);
    const size_t n = size_t(o.width) * o.height;
    std::vector<float> picture(n), background(n);
    backgroundOnly.renderFloat(0, background.data());
    // The window fits the largest spot: ceil(4 x 3.5) = 14 px. One cut for smaller spots would
    // lose the tails and understate the size.
    const int reach = int(std::ceil(4 * o.sigmaHigh));
    std::map<int64_t, std::vector<double>> sizes;  // per particle, over frames
    for (const uint32_t k : {0u, 10u, 20u, 30u, 39u}) {
        clip.renderFloat(k, picture.data());
        const std::vector<TruthPoint> truth = clip.truth(k);
        RealisticOptions wide = o;
        // aloneInside derives its margins from sigma alone, so it gets a copy holding the upper
        // size; with 1.2 the 14 px window could run outside the picture.
        wide.sigma = o.sigmaHigh;
        for (const TruthPoint& t : truth) {
            if (!aloneInside(wide, truth, t)) continue;
            const int cx = int(std::lround(t.x)), cy = int(std::lround(t.y));
            double sum = 0, sx = 0, sy = 0, s2 = 0;
            for (int y = cy - reach; y <= cy + reach; ++y)
                for (int x = cx - reach; x <= cx + reach; ++x) {
                    const size_t i = size_t(y) * o.width + x;
                    const double c = double(background[i]) - picture[i];
                    sum += c;
                    sx += c * x;
                    sy += c * y;
                    // Second moment about the true position, both axes together. For a spot of
                    // sigma 2, s2 / sum is about 2 x (4 + 1/12) = 8.17; half of that less 1/12 is
                    // 4, whose root gives back 2.
                    s2 += c * ((x - t.x) * (x - t.x) + (y - t.y) * (y - t.y));
                }
            ASSERT_GT(sum, 0);
            EXPECT_LT(std::hypot(sx / sum - t.x, sy / sum - t.y), 0.01);
            // Each axis: sigma^2 and the pixel's own 1/12.
            sizes[t.particle].push_back(std::sqrt(s2 / sum / 2 - 1.0 / 12));
        }
    }
    // The spread below means little with few particles, so at least eight different ones must have
    // been measured.
    ASSERT_GE(sizes.size(), 8u);
    double smallest = 100, largest = 0;
    for (const auto& [particle, s] : sizes) {
        SCOPED_TRACE(::testing::Message() << "particle " << particle);
        for (const double v : s) {
            EXPECT_NEAR(v, s.front(), 0.01) << "a particle keeps its size";
            EXPECT_GE(v, o.sigma - 0.02);
            EXPECT_LE(v, o.sigmaHigh + 0.02);
        }
        smallest = std::min(smallest, s.front());
        largest = std::max(largest, s.front());
    }
    // Sizes must reach into both ends of 1.2..3.5; a clip that gave every particle the same size
    // would fail one of these two.
    EXPECT_LT(smallest, 2.0);
    EXPECT_GT(largest, 2.7);
}

// The lighting spans the asked range, and the noise has the asked spread.
TEST(RealisticClip, BackgroundLightingAndNoiseHaveTheirLevels) {
    RealisticOptions o;
    o.particles = 0;
    o.background = 120;
    o.illumination = 30;
    o.noise = 0;
    RealisticClip flat(o);
    std::vector<float> lit(size_t(o.width) * o.height), noisy(lit.size());
    flat.renderFloat(0, lit.data());
    const auto [lo, hi] = std::minmax_element(lit.begin(), lit.end());
    // The lighting swings by 30 to either side of the background 120, so the extremes are 90 and
    // 150.
    EXPECT_NEAR(*lo, 90, 0.01);
    EXPECT_NEAR(*hi, 150, 0.01);

    o.noise = 4;
    RealisticClip grainy(o);
    grainy.renderFloat(3, noisy.data());
    double sum = 0, squares = 0;
    for (size_t i = 0; i < lit.size(); ++i) {
        // Subtracting the noiseless picture removes the lighting and leaves the noise alone,
        // though the two come from different frames.
        const double d = noisy[i] - lit[i];
        sum += d;
        squares += d * d;
    }
    const double mean = sum / lit.size();
    EXPECT_NEAR(mean, 0, 0.05);
    EXPECT_NEAR(std::sqrt(squares / lit.size() - mean * mean), 4, 0.05);
}

// Per-axis steps of pure diffusion have variance 2D and no mean; directed
// particles add their speed; drift moves everyone.
TEST(RealisticClip, MotionHasTheAskedStatistics) {
    struct Case {
        double diffusion, fraction, speed, driftX;
    };
    for (const Case c : {Case{0.7, 0, 0, 0}, Case{0.3, 1, 2.0, 0}, Case{0.5, 0, 0, 0.4}}) {
        SCOPED_TRACE(::testing::Message()
                     << "D " << c.diffusion << " directed " << c.fraction << " drift " << c.driftX);
        RealisticOptions o;
        o.frames = 120;
        o.particles = 200;
        o.noise = 0;
        // Without births the steps come from the particles present at the start, followed for as
        // long as they stay in the picture.
        o.births = false;
        o.diffusion = c.diffusion;
        o.directedFraction = c.fraction;
        o.speed = c.speed;
        o.driftX = c.driftX;
        o.seed = 5;
        RealisticClip clip(o);
        std::map<uint32_t, TruthPoint> last;
        double n = 0, sumX = 0, sumY = 0, sqX = 0, sqY = 0, speed = 0;
        for (uint32_t k = 0; k < o.frames; ++k) {
            std::map<uint32_t, TruthPoint> now;
            for (const TruthPoint& t : clip.truth(k)) {
                now[t.particle] = t;
                const auto before = last.find(t.particle);
                // A particle not listed in the previous frame has no step to measure yet.
                if (before == last.end()) continue;
                const double dx = t.x - before->second.x, dy = t.y - before->second.y;
                n += 1;
                sumX += dx;
                sumY += dy;
                sqX += dx * dx;
                sqY += dy * dy;
                speed += std::hypot(dx, dy);
            }
            // Replacing the whole map drops particles missing from this frame, so a step never
            // spans more than one frame.
            last = std::move(now);
        }
        // 200 particles over 119 frame pairs give at most 23800 steps; this many are needed for
        // the 5 % limit on the variance.
        ASSERT_GT(n, 10000);
        if (c.fraction == 0) {
            EXPECT_NEAR(sumX / n, c.driftX, 0.03);
            EXPECT_NEAR(sumY / n, 0, 0.03);
            const double varX = sqX / n - (sumX / n) * (sumX / n), varY = sqY / n - (sumY / n) * (sumY / n);
            // For D = 0.7 the expected variance per axis is 1.4; dividing by it lets one relative
            // limit serve each D.
            EXPECT_NEAR(varX / (2 * c.diffusion), 1, 0.05);
            EXPECT_NEAR(varY / (2 * c.diffusion), 1, 0.05);
        } else {
            // Heading of 2 px/frame plus a small random step: mean step length near 2.
            EXPECT_NEAR(speed / n, c.speed, 0.25);
        }
    }
}

// With births, particles come and go (in the middle and through the edges)
// while the picture holds about the asked number; truth stays inside the
// picture and a particle number is never reused after it leaves.
TEST(RealisticClip, ParticlesAppearAndLeave) {
    RealisticOptions o;
    o.frames = 200;
    o.particles = 150;
    o.noise = 0;
    o.diffusion = 1;
    o.directedFraction = 0.3;
    o.speed = 2;
    o.lifetime = 80;
    o.seed = 3;
    RealisticClip clip(o);
    std::map<uint32_t, uint32_t> firstSeen, lastSeen;
    std::map<uint32_t, TruthPoint> firstPoint;
    double visible = 0;
    for (uint32_t k = 0; k < o.frames; ++k) {
        const std::vector<TruthPoint> truth = clip.truth(k);
        visible += truth.size();
        for (const TruthPoint& t : truth) {
            // Pixel centres lie on whole coordinates, so the picture runs from -0.5 to width -
            // 0.5, with the upper end excluded.
            ASSERT_GE(t.x, -0.5);
            ASSERT_LT(t.x, o.width - 0.5);
            ASSERT_GE(t.y, -0.5);
            ASSERT_LT(t.y, o.height - 0.5);
            if (!firstSeen.count(t.particle)) {
                firstSeen[t.particle] = k;
                firstPoint[t.particle] = t;
            } else {
                // Once seen, a particle must be in each frame until it leaves. A number that
                // returns after a gap fails here, and so does one listed twice in a frame, as
                // lastSeen would then equal k.
                ASSERT_EQ(lastSeen[t.particle], k - 1) << "particle " << t.particle << " came back";
            }
            lastSeen[t.particle] = k;
        }
    }
    EXPECT_NEAR(visible / o.frames, o.particles, 0.1 * o.particles);
    size_t atEdge = 0, inside = 0;
    for (const auto& [id, t] : firstPoint) {
        // Particles of frame 0 are the starting population, so their positions say nothing about
        // how later ones arrive.
        if (t.frame == 0) continue;
        // Distance to the nearest of the four edges; a first sighting within 4 px counts as an
        // entry from outside.
        const double edge = std::min({t.x + 0.5, o.width - 0.5 - t.x, t.y + 0.5, o.height - 0.5 - t.y});
        (edge < 4 ? atEdge : inside) += 1;
    }
    EXPECT_GT(atEdge, 50u);  // entered through an edge
    EXPECT_GT(inside, 50u);  // born in the picture
}

// Blinking hides a share of the particles frame by frame: they leave no spot
// and no truth row, keep their numbers, and the rest of the clip (motion,
// the other particles) stays as it is without blinking.
TEST(RealisticClip, BlinkingHidesParticlesForAFrame) {
    RealisticOptions o = quietOptions(false);
    o.frames = 30;
    o.particles = 100;
    RealisticOptions blinking = o;
    // Blinking is the only difference from the steady clip, so a difference in the truth must come
    // from it.
    blinking.blink = 0.2;
    RealisticOptions empty = o;
    empty.particles = 0;
    RealisticClip steady(o), flickering(blinking), backgroundOnly(empty);
    const size_t n = size_t(o.width) * o.height;
    std::vector<float> picture(n), background(n);
    backgroundOnly.renderFloat(0, background.data());
    size_t all = 0, hidden = 0, checkedDark = 0;
    for (uint32_t k = 0; k < o.frames; ++k) {
        const std::vector<TruthPoint> every = steady.truth(k), seen = flickering.truth(k);
        flickering.renderFloat(k, picture.data());
        // Index into seen, which must list its particles in the same order as every. With every 1,
        // 2, 3 and seen 1, 3, it goes to 1, stays there for the hidden particle 2, and ends at 2.
        size_t at = 0;
        for (const TruthPoint& t : every) {
            ++all;
            if (at < seen.size() && seen[at].particle == t.particle) {
                // Exact equality is meant: hiding particles must not shift the random numbers that
                // drive the motion.
                EXPECT_EQ(seen[at].x, t.x);
                EXPECT_EQ(seen[at].y, t.y);
                ++at;
                continue;
            }
            ++hidden;
            const bool alone = std::none_of(every.begin(), every.end(), [&](const TruthPoint& u) {
                return u.particle != t.particle && std::hypot(u.x - t.x, u.y - t.y) < 10 * o.sigma;
            });
            // Particles just outside the picture are in no truth but shade it.
            const double edge = std::min({t.x, t.y, o.width - 1 - t.x, o.height - 1 - t.y});
            // Only hidden particles well away from others and from the edges can show plain
            // background at their position; at sigma 1.6 that is 16 px.
            if (!alone || edge < 10 * o.sigma) continue;
            const size_t i = size_t(std::lround(t.y)) * o.width + size_t(std::lround(t.x));
            EXPECT_NEAR(picture[i], background[i], 0.5) << "frame " << k << " particle " << t.particle;
            ++checkedDark;
        }
        // A seen particle without a partner in every would stop the index early and leave it short
        // of the end.
        EXPECT_EQ(at, seen.size()) << "frame " << k << ": a seen particle is not in the steady clip";
    }
    EXPECT_NEAR(double(hidden) / all, 0.2, 0.03);
    EXPECT_GT(checkedDark, 50u);
}

// Frames asked for out of order match the same frames made in order.
TEST(RealisticClip, AnyFrameOrderGivesTheSamePictures) {
    RealisticOptions o;
    o.width = 200;
    o.height = 150;
    o.frames = 300;
    o.particles = 30;
    o.seed = 9;
    RealisticClip inOrder(o), jumping(o);
    std::vector<std::vector<uint8_t>> pictures(o.frames, std::vector<uint8_t>(size_t(o.width) * o.height));
    for (uint32_t k = 0; k < o.frames; ++k) inOrder.render(k, pictures[k].data());
    std::vector<uint8_t> grey(pictures[0].size());
    // Covers long jumps both ways, single steps back (130 to 129, 64 to 63), and the last and
    // first frames.
    for (const uint32_t k : {250u, 3u, 130u, 129u, 299u, 0u, 64u, 63u}) {
        jumping.render(k, grey.data());
        EXPECT_EQ(grey, pictures[k]) << "frame " << k;
        EXPECT_EQ(jumping.truth(k).size(), inOrder.truth(k).size()) << "frame " << k;
    }
    const cv::Mat m = jumping.renderMat(130);
    // Compares the matrix's raw bytes with the stored picture, so its rows must follow each other
    // without padding.
    EXPECT_TRUE(std::equal(m.datastart, m.dataend, pictures[130].begin()));
}

TEST(RealisticClip, OptionsOutsideTheirRangesAreRefused) {
    struct Case {
        const char* what;
        void (*change)(RealisticOptions&);
    };
    const Case cases[] = {
        {"zero width", [](RealisticOptions& o) { o.width = 0; }},
        {"no frames", [](RealisticOptions& o) { o.frames = 0; }},
        {"tiny sigma", [](RealisticOptions& o) { o.sigma = 0.1; }},
        {"contrast upside down", [](RealisticOptions& o) { o.contrastLow = 30, o.contrastHigh = 20; }},
        {"negative noise", [](RealisticOptions& o) { o.noise = -1; }},
        {"fraction above one", [](RealisticOptions& o) { o.directedFraction = 1.5; }},
        {"not a number", [](RealisticOptions& o) { o.diffusion = std::nan(""); }},
        {"zero lifetime", [](RealisticOptions& o) { o.lifetime = 0; }},
        {"always blinked out", [](RealisticOptions& o) { o.blink = 1; }},
        {"core upside down", [](RealisticOptions& o) { o.coreLow = 1.5, o.coreHigh = 1; }},
        {"sizes upside down", [](RealisticOptions& o) { o.sigma = 2, o.sigmaHigh = 1.5; }},
    };
    // The defaults must be accepted first; each case changes only the fields it names, so a
    // refusal below can be put down to that change.
    EXPECT_EQ(checkRealisticOptions(RealisticOptions{}), "");
    for (const Case& c : cases) {
        RealisticOptions o;
        // NaN is among the changes because it compares false with everything, so a test for being
        // below or above a limit would let it through.
        c.change(o);
        EXPECT_NE(checkRealisticOptions(o), "") << c.what;
    }
}

}  // namespace
}  // namespace halvex
