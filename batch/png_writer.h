#pragma once
// The snapshot as a PNG file. A few lines over zlib, which the video
// libraries load anyway, rather than an image-codec library whose own
// dependencies would add a quarter of a second to every batch process.
#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"
#include "display/layer.h"

namespace halvex {

// The PNG (8-bit RGB, no interlace) of the picture.
std::vector<uint8_t> encodePng(const Layer& picture);

// Writes the picture as a PNG, whatever the file's name says; a failure says
// why.
Status writePng(const Layer& picture, const std::string& path);

}  // namespace halvex
