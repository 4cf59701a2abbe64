#pragma once
// Writes each frame as its own numbered picture file in a folder, as
// acquisition software does: "DIR/" gives DIR/img00000.png, DIR/img00001.png,
// ...; a printf-style pattern with one whole-number field such as
// "frames/img%05d.tif" names the files itself (.png, .tif/.tiff or .jpg).
// Missing folders are made.
#include <cstdint>
#include <string>

#include <opencv2/core/mat.hpp>

#include "base/status.h"

namespace halvex {

// True when `path` asks for a folder of pictures rather than one file.
bool isImageFolderTarget(const std::string& path);

class ImageFolderWriter {
public:
    // `bits`: 8, or 16 for PNG and TIFF pictures.
    Status open(const std::string& target, int bits);
    // The name frame `index` gets.
    std::string fileName(uint32_t index) const;
    Status add(uint32_t index, const cv::Mat& picture);

private:
    std::string prefix_, suffix_;  // around the number
    int digits_ = 5;
};

}  // namespace halvex
