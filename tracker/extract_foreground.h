#pragma once
// Separates small objects that differ from their smoothed surroundings.
#include <cstdint>

#include <opencv2/core.hpp>

namespace halvex {

// Working pictures kept between calls so that no tick allocates.
struct ForegroundScratch {
    cv::Mat background;  // 640 x 482, 8-bit
    cv::Mat difference;  // 640 x 482, 8-bit
    cv::Mat mask;        // 640 x 482, 8-bit
    cv::Mat votes;       // helper for the 5 x 5 majority vote
    ForegroundScratch();
};

// frameImage: 640 x 482 CV_8UC1 (smoothed frame). maskImage: 640 x 482
// CV_32FC1, a cell > 0 is admitted. foregroundImage: 640 x 482 CV_8UC1,
// overwritten with 0/255. Returns the number of set pixels.
uint32_t extractForeground(const cv::Mat& frameImage, cv::Mat& foregroundImage, const cv::Mat& maskImage,
                           uint32_t threshold, bool darkParticles, ForegroundScratch& scratch);

}  // namespace halvex
