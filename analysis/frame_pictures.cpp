#include "analysis/frame_pictures.h"

namespace halvex {

FramePictures::FramePictures(const std::vector<cv::Mat>& frames) : frames_(frames), made_(frames.size()) {}

const ContrastPictures& FramePictures::at(size_t i, double sigma, bool bright) {
    const Made& m = made_[i];
    if (!m.made || m.sigma != sigma || m.bright != bright) makeAll(sigma, bright);
    return m.pictures;
}

void FramePictures::makeAll(double sigma, bool bright) {
    for (ContrastMaker& maker : makers_) maker.set(sigma, bright);
    onTwoThreads(made_.size(), [&](size_t i, size_t worker) {
        Made& m = made_[i];
        makers_[worker].make(frames_[i], m.pictures);
        m.sigma = sigma;
        m.bright = bright;
        m.made = true;
    });
}

}  // namespace halvex
