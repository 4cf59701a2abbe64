// The search range read from the first frames' steps: particles on a loose
// grid (every pairing clear) moving by known steps.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "analysis/search_range.h"

namespace halvex {
namespace {

// `count` particles 40 px apart, each diffusing with `sigma` px per axis
// and frame and moving `speed` px per frame along its own heading.
std::vector<std::vector<Spot>> movingSpots(size_t frames, size_t count, double sigma, double speed) {
    std::mt19937_64 random(3);
    std::normal_distribution<double> step(0.0, sigma);
    std::uniform_real_distribution<double> heading(0.0, 2 * std::numbers::pi);
    std::vector<double> x, y, vx, vy;
    for (size_t i = 0; i < count; ++i) {
        x.push_back(40.0 * double(i % 20));
        y.push_back(40.0 * double(i / 20));
        const double h = heading(random);
        vx.push_back(speed * std::cos(h));
        vy.push_back(speed * std::sin(h));
    }
    std::vector<std::vector<Spot>> out(frames);
    for (auto& frame : out)
        for (size_t i = 0; i < count; ++i) {
            frame.push_back(Spot{x[i], y[i], 20, 9});
            x[i] += vx[i] + step(random);
            y[i] += vy[i] + step(random);
        }
    return out;
}

TEST(SearchRange, FollowsHowFarParticlesMove) {
    struct Case {
        const char* name;
        double sigma, speed;
        bool predict;
        double low, high;
    };
    const Case cases[] = {
        {"slow diffusion keeps the usual range", 1.0, 0.0, true, 7.0, 7.0},
        // 1.75 x the 95th percentile of a step of sigma 2.5 per axis (2.45 sigma).
        {"wide diffusion widens it", 2.5, 0.0, true, 9.5, 12.0},
        // A steady heading is predicted, but a first step must be reached.
        {"fast swimmers: their first step", 1.0, 10.0, true, 11.0, 14.5},
        {"slow swimmers with prediction", 1.0, 3.0, true, 7.0, 7.0},
        {"slow swimmers without prediction", 1.0, 4.0, false, 8.5, 11.0},
    };
    for (const Case& c : cases) {
        const double range = suggestSearchRange(movingSpots(5, 200, c.sigma, c.speed), c.predict);
        EXPECT_GE(range, c.low) << c.name;
        EXPECT_LE(range, c.high) << c.name;
    }
}

TEST(SearchRange, TooLittleToGoOnKeepsTheLeast) {
    EXPECT_EQ(suggestSearchRange({}, true), kDefaultSearchRange);
    EXPECT_EQ(suggestSearchRange(movingSpots(1, 200, 2.5, 0.0), true), kDefaultSearchRange);
    EXPECT_EQ(suggestSearchRange(movingSpots(5, 5, 2.5, 0.0), true), kDefaultSearchRange);
}

}  // namespace
}  // namespace halvex
