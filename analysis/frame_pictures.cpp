#include "analysis/frame_pictures.h"

namespace halvex {

FramePictures::FramePictures(const std::vector<cv::Mat>& frames) : frames_(frames), made_(frames.size()) {}

const ContrastPictures& FramePictures::at(size_t i, double sigma, bool bright) {
    Made& m = made_[i];
    if (!m.made || m.sigma != sigma || m.bright != bright) {
        maker_.set(sigma, bright);
        maker_.make(frames_[i], m.pictures);
        m.sigma = sigma;
        m.bright = bright;
        m.made = true;
    }
    return m.pictures;
}

}  // namespace halvex
