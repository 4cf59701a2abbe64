#pragma once
// Robust statistics of a sample, used wherever the analysis measures noise:
// the calibration's pixel and smoothed-contrast noise, and the background's
// spot exclusion in every frame.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace halvex {

// The upper median (the element at size / 2 in order); 0 for no values.
// Reorders `values`.
template <typename T>
T upperMedian(std::vector<T>& values) {
    if (values.empty()) return T(0);
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The robust standard deviation: 1.4826 x the median absolute deviation from
// the median, which equals the standard deviation for Gaussian noise and
// ignores the few values that particles add. Overwrites `values`.
template <typename T>
T robustSpread(std::vector<T>& values) {
    if (values.empty()) return T(0);
    const T centre = upperMedian(values);
    for (T& v : values) v = std::abs(v - centre);
    return T(1.4826) * upperMedian(values);
}

// The fewest values below the mode that spreadBelowMode measures a spread of.
constexpr size_t kLeastBelowMode = 50;

// The robust standard deviation of the values below their mode, in the same
// units: particles add contrast of one sign only, so where they crowd the
// picture their light widens the whole sample's spread, while the side away
// from them still holds the noise alone. The mode is the peak of a
// histogram of bins `spread` / 8 wide (5 bins summed, so that noise in the
// counts does not pick it), over 6 `spread` either side of the median;
// `spread` is the whole sample's robust spread. Returns `spread` for
// samples of fewer than kLeastBelowMode values below the mode. Overwrites
// `values`.
template <typename T>
T spreadBelowMode(std::vector<T>& values, T spread) {
    if (!(spread > 0)) return spread;
    constexpr int kBins = 96, kSummed = 2;  // bins, and bins summed either side
    const T bin = spread / 8, low = upperMedian(values) - (kBins / 2) * bin;
    std::array<size_t, kBins> counts{};
    for (const T v : values) {
        const T b = std::floor((v - low) / bin);
        if (b >= 0 && b < T(kBins)) ++counts[size_t(b)];
    }
    int peak = 0;
    size_t most = 0;
    for (int i = 0; i < kBins; ++i) {
        size_t sum = 0;
        for (int k = std::max(0, i - kSummed); k <= std::min(kBins - 1, i + kSummed); ++k)
            sum += counts[size_t(k)];
        if (sum > most) {
            most = sum;
            peak = i;
        }
    }
    const T mode = low + (T(peak) + T(0.5)) * bin;
    size_t below = 0;
    for (const T v : values)
        if (v < mode) values[below++] = mode - v;
    if (below < kLeastBelowMode) return spread;
    values.resize(below);
    return T(1.4826) * upperMedian(values);
}

}  // namespace halvex
