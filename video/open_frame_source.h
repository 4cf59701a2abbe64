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
};

// nullptr with `status` holding one clear line when the input cannot be used.
std::unique_ptr<FrameSource> openFrameSource(const std::string& path, Status& status,
                                             const SourceOptions& options = {});

}  // namespace halvex
