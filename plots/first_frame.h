#pragma once
// The first frame of a video as an 8-bit grey picture, top row first, in the
// pixels the run's positions refer to (Qt-free).
#include <string>

#include <opencv2/core.hpp>

#include "base/status.h"

namespace halvex {

Status readFirstFrame(const std::string& video, cv::Mat& grey);

}  // namespace halvex
