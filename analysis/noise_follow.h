#pragma once
// The automatic threshold follows the noise through a recording. It is set
// on the first frames as a multiple of their noise; a camera that lowers
// its gain, a lamp that fades or a dye that bleaches can halve the levels
// by the end, and the same threshold then finds only the brightest
// particles. Each frame's noise is measured as the mean size of a pixel's
// step from the mean of its four neighbours: particles, a few pixels each
// and smooth at that scale, hardly move it, while it scales with the
// levels, also in compressed video where most of the noise is flattened.
// A running mean of it over the last few dozen frames, against the first
// frames', scales the threshold once it has moved by more than 15 %;
// within that band, the threshold stays as it was set.
#include <vector>

#include <opencv2/core.hpp>

namespace halvex {

// The mean absolute difference between a pixel and the mean of its four
// neighbours, over every fourth pixel of every fourth row at least two
// pixels inside `grey` (CV_8UC1 or CV_16UC1), in its levels; 0 for a
// picture with no such pixel or of another kind.
double meanPixelStep(const cv::Mat& grey);

// The meanPixelStep of the frames a threshold is set on (their upper
// median), to follow the noise from; 0 (follow nothing) for no frames, or
// where their steps differ by more than half again. That is video whose
// compression keeps the noise in key frames and flattens it in the frames
// between: there the measure follows the compression, not the noise.
double noiseReference(const std::vector<cv::Mat>& frames);

class NoiseFollower {
public:
    // `reference`: meanPixelStep of the frames the threshold was set on.
    // A reference of 0 or less follows nothing.
    explicit NoiseFollower(double reference) : reference_(reference), mean_(reference) {}

    // Takes the next frame's meanPixelStep, in order, and gives the factor
    // for that frame's threshold: 1 while the running mean stays within
    // 15 % of the reference, else its ratio to the reference brought
    // back by the band's width (so the factor moves on from 1 without a
    // jump). A frame without noise (step 0) keeps the last factor; a step
    // more than twice or less than half the running mean counts as that
    // far, so that one frame (a key frame, a flash) moves it by little.
    double next(double step);
    // Whether it follows at all (a reference above 0): the frames need no
    // measuring otherwise.
    bool active() const { return reference_ > 0; }

private:
    double reference_;
    double mean_;
    double factor_ = 1.0;
};

}  // namespace halvex
