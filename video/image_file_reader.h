#pragma once
// Reads one picture file (PNG, TIFF, JPEG, ...) as OpenCV's image codecs
// decode it with IMREAD_ANYDEPTH | IMREAD_ANYCOLOR. The file is read once,
// into memory kept for the next picture, and decoded from there; a JPEG's
// bytes are also checked for a cut (see jpeg_whole.h).
//
// The codecs library is loaded on the first picture read, not when the
// program starts: with its own dependencies it is about a hundred shared
// libraries, which a run that reads a video file would load for nothing.
#include <string>

#include <opencv2/core.hpp>

#include "base/status.h"

namespace halvex {

// The picture in `picture`, or a failure saying why the codecs could not
// be loaded. A file that cannot be read or decoded gives success and an
// empty picture, as the codecs themselves do. `cutShort`, where given, is
// set when the file is a JPEG that stops before its end: the codec decodes
// it all the same, its missing part grey.
Status readImageFile(const std::string& path, cv::Mat& picture, bool* cutShort = nullptr);

}  // namespace halvex
