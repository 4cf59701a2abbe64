#pragma once
// Settings chosen per file from its first frames: the spots' size and the
// detection threshold, a multiple of the robust noise level.
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "analysis/frame_pictures.h"
#include "analysis/spot_detector.h"

namespace halvex {

// The threshold in units of the smoothed contrast's noise. For pure noise
// smoothed at about the pixel scale, a 640 x 480 picture then shows about
// one false maximum per frame, which an isolated track rarely survives;
// faint particles, whose peaks stand only five or six of these units above
// the floor, are found in many more frames than at a stricter threshold.
constexpr double kNoiseFactor = 4.5;
// The automatic threshold is never below this many grey levels: in a
// picture with little noise, the rounding to whole grey levels of a smooth
// lighting ramp leaves bands up to about a level high, which a threshold
// set from the noise alone would take for particles.
constexpr double kLeastAutoThreshold = 2.0;
// The size a calibration starts from, before it measures the spots.
constexpr double kStartSigma = 1.5;

// How much wider than the noise between the particles their light may make
// the whole contrast's spread before a picture counts as crowded. Pictures
// of separate particles measure under 1.1, tracked well up to about 1.4.
constexpr double kCrowdedSpread = 1.5;

struct Calibration {
    double sigma = kStartSigma;
    double noise = 0;       // robust standard deviation of the smoothed contrast
    double pixelNoise = 0;  // the same of single pixels of the unsmoothed contrast
    // The noise that splits of merged spots are judged against: the larger
    // of pixelNoise and fitNoise. A video's compression flattens the noise
    // of the plain background, which pixelNoise measures, but leaves its
    // errors round the particles, where a second model spot fits them.
    double splitNoise = 0;
    // The median over the frames' lone spots of what one model spot fitted
    // to each leaves of its window (root mean square, SpotDetector::
    // fitResidual); 0 with fewer than kLeastFitSpots of them.
    double fitNoise = 0;
    double threshold = 0;
    // The threshold over the noise, when chosen here: kNoiseFactor, lower
    // for frames with many faint particles, or higher for noise that a
    // video's compression left in a few peaks (threshold_factor.h).
    double noiseFactor = kNoiseFactor;
    bool sigmaMeasured = false;
    bool thresholdAuto = false;
    // The frames' clear spots are mostly of the other polarity
    // (polarity_check.h).
    bool otherPolarity = false;
    size_t spotsMeasured = 0;
    // Whether the frames' spots show a size (with a given size too), as
    // noise does not.
    bool showsSpots = false;
    // How many of the first frames show hardly any spot beside the others
    // (fewer than a tenth of the most a frame shows): the end of a
    // recording's dark start, whose noise is not the sample's.
    size_t quietFrames = 0;
    // The smoothed contrast's spread on the side away from the particles
    // (spreadBelowMode): the noise between them, where they crowd the
    // picture and widen `noise`.
    double quietNoise = 0;

    // How many times quietNoise `noise` is: the particles' light widens it
    // beyond 1 (0 without a quietNoise).
    double crowding() const { return quietNoise > 0 ? noise / quietNoise : 0.0; }
    // The particles crowd the picture: the background and the threshold are
    // set partly by their own light.
    bool crowded() const { return crowding() >= kCrowdedSpread; }
};

// The robust standard deviations (1.4826 x the median absolute deviation),
// over the frames, of the smoothed contrast and of the frame less its
// background, for spots of these settings; from every third pixel of every
// third row (sparser on pictures so large that this would pass a quarter of
// a million pixels).
struct Noise {
    double smoothed = 0;
    double pixel = 0;
    // The smoothed contrast's spread below its mode, on the scale of
    // `smoothed`: that spread times the ratio of the two as measured on the
    // sample spread over the rounding step.
    double quiet = 0;
};
Noise measureNoise(const DetectorSettings& settings, FramePictures& frames);

// Whether a frame's levels all lie within kLeastAutoThreshold of each
// other: a closed shutter, the dark before the lamp comes on, a saturated
// flash. Such a frame holds no spot the automatic threshold could find,
// and its noise, none at all, must not set the threshold for the frames
// that show the sample.
bool showsNothing(const cv::Mat& levels);

// The least number of lone spots that fitNoise is measured on.
constexpr size_t kLeastFitSpots = 10;

// Completes `base` for the frames: the spots' Gaussian radius (unless given)
// from the weighted second moments of the clearest spots, then the threshold
// (unless given) as kNoiseFactor x the noise, or lower where the frames show
// many particles just under it, or higher where their noise peaks reach far
// beyond its spread, and never below kLeastAutoThreshold.
Calibration calibrate(FramePictures& frames, const DetectorSettings& base, std::optional<double> sigma,
                      std::optional<double> threshold);
// The same for frames whose pictures are not wanted afterwards.
Calibration calibrate(const std::vector<cv::Mat>& frames, const DetectorSettings& base,
                      std::optional<double> sigma, std::optional<double> threshold);

}  // namespace halvex
