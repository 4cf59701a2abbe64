#pragma once
// The contrast pictures of a few frames, kept between the calibration's
// steps: the noise, the spot sizes, the extrema, the first steps and the
// first frames' spots all read the same pictures, which are made again only
// when the spot size or the polarity they are asked for changes.
#include <cstddef>
#include <vector>

#include <opencv2/core.hpp>

#include "analysis/contrast_maker.h"
#include "analysis/two_threads.h"

namespace halvex {

class FramePictures {
public:
    // `frames` (grey, CV_8UC1 or CV_16UC1) must outlive this object.
    explicit FramePictures(const std::vector<cv::Mat>& frames);
    FramePictures(const FramePictures&) = delete;
    FramePictures& operator=(const FramePictures&) = delete;

    size_t size() const { return frames_.size(); }
    const cv::Mat& frame(size_t i) const { return frames_[i]; }
    // Frame i's pictures for spots of Gaussian radius `sigma` in the
    // polarity `bright`, as ContrastMaker makes them. Asked for with new
    // settings, every frame's are made anew, on two threads (the frames are
    // read one after another with the same settings).
    const ContrastPictures& at(size_t i, double sigma, bool bright);
    // Runs work(i, worker, pictures) for every frame i with its pictures
    // for these settings, made first, split over two threads as
    // onTwoThreads splits them.
    template <typename Work>
    void eachOnTwoThreads(double sigma, bool bright, Work work) {
        makeFor(sigma, bright);
        onTwoThreads(size(), [&](size_t i, size_t worker) { work(i, worker, pictures_[i]); });
    }

private:
    // Makes every frame's pictures unless they are made for these settings.
    void makeFor(double sigma, bool bright);

    const std::vector<cv::Mat>& frames_;
    std::vector<ContrastPictures> pictures_;
    // The settings all of pictures_ were made for, if made.
    bool made_ = false;
    double sigma_ = 0;
    bool bright_ = false;
    ContrastMaker makers_[2];
};

}  // namespace halvex
