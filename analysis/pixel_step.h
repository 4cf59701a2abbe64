#pragma once
// A pixel's step from the mean of its four direct neighbours: the pixel
// scale at which noise and single stuck pixels show and the light of a
// particle (spread over a few pixels) hardly does. Both the stuck-pixel
// search and the noise that the threshold follows measure it.
#include <cstdint>

namespace halvex {

// The sum of the four direct neighbours of pixel x of `row`, whose rows
// above and below are `up` and `down` (x at least one pixel inside).
template <typename T>
int32_t neighbourSum(const T* up, const T* row, const T* down, int x) {
    return int32_t(up[x]) + int32_t(down[x]) + int32_t(row[x - 1]) + int32_t(row[x + 1]);
}

// The pixel's level less the mean of its four neighbours, in levels.
template <typename T>
double pixelStep(const T* up, const T* row, const T* down, int x) {
    return double(row[x]) - 0.25 * double(neighbourSum(up, row, down, x));
}

}  // namespace halvex
