#pragma once
// The 5 x 5 median of a two-valued picture, computed as a majority vote.
#include <opencv2/core.hpp>

namespace halvex {

// binary: CV_8UC1 whose pixels are 0 or 1. dst (same size, CV_8UC1) becomes
// 255 where at least 13 of the 25 pixels of the 5 x 5 window around the
// pixel are 1, else 0, edges replicated: the same picture as cv::medianBlur
// with a 5 x 5 window gives for the 0/255 version of binary. votes is a
// small working picture (2 rows of cols + 4) kept by the caller so that
// repeated calls allocate nothing.
void binaryMedian5x5(const cv::Mat& binary, cv::Mat& dst, cv::Mat& votes);

}  // namespace halvex
