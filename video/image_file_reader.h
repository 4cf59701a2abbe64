#pragma once
// Reads one picture file (PNG, TIFF, JPEG, ...) as OpenCV's image codecs
// decode it with IMREAD_ANYDEPTH | IMREAD_ANYCOLOR.
//
// The codecs library is loaded on the first picture read, not when the
// program starts: with its own dependencies it is about a hundred shared
// libraries, which a run that reads a video file would load for nothing.
#include <string>

#include <opencv2/core.hpp>

#include "base/status.h"

namespace halvex {

// The picture in `picture`, or a failure saying why the codecs could not
// be loaded. A file the codecs cannot decode gives success and an empty
// picture, as the codecs themselves do.
Status readImageFile(const std::string& path, cv::Mat& picture);

}  // namespace halvex
