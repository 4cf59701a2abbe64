#pragma once
// Stuck pixels of the camera: hot pixels, which read high in every frame,
// and dead ones, which read low. Each is a single pixel far from its four
// neighbours while those lie level with the pixels around them, in the same
// place frame after frame. Left in, such a pixel looks like a particle that
// never moves: a still track in the results, and a lasting maximum that the
// automatic threshold takes for a faint particle. No particle looks like
// that: the optics spread the smallest particle's light onto its
// neighbours, and a particle that stays put spreads it the same way.
//
// The defects are found once, on the first frames, and every frame then
// gets each defect's level replaced by the mean of its four neighbours
// before anything else reads it.
#include <cstddef>
#include <vector>

#include <opencv2/core.hpp>

namespace halvex {

class PixelDefects {
public:
    // The defects of `frames` (grey, CV_8UC1 or CV_16UC1, all of one size):
    // pixels that stand alone in at least four fifths of them. Fewer than
    // three frames, or another kind of picture, find none: a pixel must be
    // seen to stay.
    static PixelDefects find(const std::vector<cv::Mat>& frames);

    // Replaces each defect's level in `grey` (the size and kind the
    // defects were found in) with the mean of its four neighbours. Frames
    // of another size or kind are left as they are.
    void mend(cv::Mat& grey) const;

    bool empty() const { return pixels_.empty(); }
    const std::vector<cv::Point>& pixels() const { return pixels_; }

private:
    std::vector<cv::Point> pixels_;  // by row, then column
    cv::Size size_;
    int type_ = -1;
};

}  // namespace halvex
