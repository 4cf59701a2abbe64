#pragma once
// Test support: every frame of a video file as 8-bit grey, decoded by
// libavcodec and converted by libswscale (which maps limited-range luma onto
// 0..255), in display order. Empty when the file cannot be read.
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

namespace halvex::test {

std::vector<cv::Mat> decodeGrey(const std::string& path);

}  // namespace halvex::test
