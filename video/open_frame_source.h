#pragma once
// Opens any recorded input by its path: video files FFmpeg reads (AVI, MP4,
// MOV, MKV, ...), multi-page TIFF stacks, and folders or printf-style patterns
// of numbered images.
#include <memory>
#include <optional>
#include <string>

#include "video/frame_source.h"

namespace halvex {

struct SourceOptions {
    std::optional<double> fps;  // overrides the source's own rate (or its absence)
    // The caller measures the source's own levels (readLevels) and shows
    // none of its pictures: a 16-bit source whose first picture is flat (a
    // blank frame before the sample shows) opens all the same, though no
    // 8-bit stretch can be fixed from that picture.
    bool levelsOnly = false;
    // Times count at the frame interval a stack's metadata states, where
    // it states one and `fps` does not override it; the particulars name
    // what it states (the pixel size too, in SourceInfo).
    bool statedCalibration = false;
};

// nullptr with `status` holding one clear line when the input cannot be used.
std::unique_ptr<FrameSource> openFrameSource(const std::string& path, Status& status,
                                             const SourceOptions& options = {});

}  // namespace halvex
