#pragma once
// One particle found in one frame: its sub-pixel centre in source pixels
// (pixel (c, r) has its centre at x = c, y = r, y counted from the top row),
// the peak of its smoothed contrast and the pixels of its blob.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace halvex {

struct Spot {
    double x = 0;
    double y = 0;
    float peak = 0;     // smoothed contrast at the seed (of a split particle: its own, fitted), grey levels
    uint32_t area = 0;  // foreground pixels nearer to this spot than to any other of its blob
    // How far the peak can be trusted, 0..1: 1 for a spot fitted on its
    // own; less for a particle split off close to another, whose fitted
    // amplitudes trade off against each other.
    float peakTrust = 1;
    // Peak of the model spot fitted at the centre on the unsmoothed
    // contrast, grey levels (0 where none was fitted).
    float amplitude = 0;
};

// The relative change of a peak contrast from a reference one: their
// difference over the larger of the two in size (0 when both are 0).
inline double peakChange(double peak, double reference) {
    const double scale = std::max(std::fabs(peak), std::fabs(reference));
    return scale > 0 ? (peak - reference) / scale : 0.0;
}

}  // namespace halvex
