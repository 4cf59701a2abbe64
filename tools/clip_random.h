#pragma once
// Random numbers for the clip generators: the same sequence on every platform
// for a given seed, unlike the standard library's distributions, and fast
// enough to give every pixel of every frame its own noise.
#include <cmath>
#include <cstdint>
#include <numbers>

namespace halvex {

// splitmix64 step: also a good hash of a 64-bit value.
inline uint64_t mixBits(uint64_t z) {
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

class ClipRandom {
public:
    explicit ClipRandom(uint64_t seed = 0) : state_(seed) {}

    // splitmix64: the state walks by the golden gamma, each output is its hash.
    uint64_t next() {
        const uint64_t z = state_;
        state_ += 0x9E3779B97F4A7C15ull;
        return mixBits(z);
    }
    // Uniform in [0, 1).
    double uniform() { return double(next() >> 11) * 0x1.0p-53; }
    double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    // Standard normal (Box-Muller on two uniforms; exact, for the few draws
    // the motion needs).
    double normal() {
        const double u = 1.0 - uniform();  // (0, 1]
        const double v = uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2 * std::numbers::pi * v);
    }
    // Exponentially distributed with the given mean.
    double exponential(double mean) { return -mean * std::log(1.0 - uniform()); }

    uint64_t state() const { return state_; }

private:
    uint64_t state_;
};

// Standard normal deviates from a table of 65536 quantiles: four per 64-bit
// draw. The tails stop at about 4.3 sigma, which pixel noise never misses.
class NormalTable {
public:
    static const NormalTable& instance();
    float operator[](uint16_t i) const { return values_[i]; }

private:
    NormalTable();
    float values_[65536];
};

}  // namespace halvex
