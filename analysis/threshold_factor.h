#pragma once
// How far below the usual multiple of the noise a file's threshold may go.
// The smoothed contrast's maxima above the floor are particles and noise;
// its minima below the floor (the mirror image for the other polarity) are
// noise alone, and as many, for noise that is symmetric. So where, just
// under the usual threshold, maxima clearly outnumber the mirrored minima,
// the frames hold particles that faint, and a lower threshold finds them at
// a known share of noise. Noise skewed towards the particles' polarity
// (few photons a pixel) also has more maxima than minima; but a particle's
// maximum is there again in the next frame, close by, and a noise maximum
// only by chance, so the maxima must also last.
#include <vector>

#include <opencv2/core.hpp>

#include "analysis/frame_extrema.h"

namespace halvex {

// The factor never goes below this: there the noise's maxima come by the
// dozen in every frame.
constexpr double kLowestNoiseFactor = 3.0;
// The factor moves down in steps of this size, each a band of the contrast
// whose maxima and mirrored minima are counted.
constexpr double kNoiseFactorStep = 0.25;

// The multiple of the noise to use as the threshold, from the extrema of
// consecutive frames of size `picture` with spots of Gaussian radius
// `sigma`: `usual`, or lower, a step at a time while the maxima in the
// step's band number at least twice the mirrored minima (at least half of
// them particles) and a few more than those, and a third of them or more
// have a maximum in a frame next to theirs close by, beyond what chance
// gives.
double thresholdFactor(const std::vector<FrameExtrema>& extrema, double sigma, cv::Size picture,
                       double usual);

}  // namespace halvex
