#pragma once
// Robust statistics of a sample, used wherever the analysis measures noise:
// the calibration's pixel and smoothed-contrast noise, and the background's
// spot exclusion in every frame.
#include <algorithm>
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

}  // namespace halvex
