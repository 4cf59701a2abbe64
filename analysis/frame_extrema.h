#pragma once
// The local extrema of the first frames' smoothed contrast, in units of its
// noise, found once for the calibration's later choices: how far the
// threshold may go down (threshold_factor.h) and whether the particles look
// of the other polarity (polarity_check.h).
#include <vector>

#include <opencv2/core.hpp>

#include "analysis/frame_pictures.h"
#include "analysis/spot_detector.h"

namespace halvex {

// Extrema nearer the floor than this many noise units are not kept.
constexpr double kExtremumLevel = 2.5;

struct FrameExtrema {
    // Each extremum's place, and its height from the floor in noise units
    // as the peak (positive for both kinds).
    std::vector<Spot> maxima;  // of the polarity looked for
    std::vector<Spot> minima;  // of the other polarity: the mirrored contrast's maxima
};

// One entry per frame, in the frames' order, with the detector's notion of
// a maximum (local_extremum.h) for spots of `settings`. With no noise
// (`noise` not above 0) the entries are empty.
std::vector<FrameExtrema> findExtrema(const DetectorSettings& settings, FramePictures& frames, double noise);

}  // namespace halvex
