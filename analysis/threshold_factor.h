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
// step's band number at least one and a half times the mirrored minima (at
// least a third of them particles: a band of faint particles that a frame's
// noise takes in and out of it keeps their tracks whole) and a few more
// than those, and a third of them or more have a maximum in a frame next
// to theirs close by, beyond what chance gives.
double thresholdFactor(const std::vector<FrameExtrema>& extrema, double sigma, cv::Size picture,
                       double usual);

// The factor never goes above this many times the usual one.
constexpr double kHighestFactorShare = 2.0;

// The peaks, sorted, of the mirrored minima that may be noise, beyond
// kLowestNoiseFactor: away from the particles (maxima of `usual` or more;
// a particle's own ring or halo is no noise) and not found again close by
// in a frame next to theirs (dirt or a scratch stays; noise does not).
// None with fewer than two frames. Both rules below that raise the factor
// count them, once for both.
std::vector<double> noiseMinima(const std::vector<FrameExtrema>& extrema, double sigma, double usual);

// The multiple of the noise to use as the threshold where it must be higher
// than `usual`, from the noise minima (noiseMinima at the same `usual`).
// The noise is the spread of most pixels. A video's compression flattens
// most of the picture and leaves the noise in a few blocks, in peaks far
// beyond what noise of that spread shows, and a threshold at the usual
// multiple finds them by the dozen. The noise minima count such peaks, for
// the particles' polarity too. Gaussian noise shows those beyond u noise units
// in proportion to u exp(-u^2 / 2); where beyond `usual` they number more
// than kTailExcess times that, reckoned from how many lie beyond
// kLowestNoiseFactor, the factor rises a step at a time until no more lie
// beyond it than such noise shows beyond `usual`, at most to
// kHighestFactorShare x `usual`. Else it is `usual`.
double noiseTailFactor(const std::vector<double>& noisePeaks, double usual);

// The multiple of the noise to use as the threshold where the particles
// stand clear of the noise: `usual`, or higher, a step at a time while the
// band just above holds at least a couple of noise minima (noiseMinima at
// the same `usual`), no more than twice as many maxima, and
// fewer than a few maxima that last beyond chance: a band whose maxima are
// at least half noise, with no population of faint particles in it. A
// sparse sample of clear particles then shows hardly a false spot, while
// frames with particles near the threshold keep it. At most
// kHighestFactorShare x `usual`.
double noiseBandFactor(const std::vector<FrameExtrema>& extrema, const std::vector<double>& noisePeaks,
                       double sigma, cv::Size picture, double usual);

}  // namespace halvex
