#include "video/open_frame_source.h"

#include "video/ffmpeg_frame_source.h"

namespace halvex {

std::unique_ptr<FrameSource> openFrameSource(const std::string& path, Status& status, const SourceOptions& options) {
    std::unique_ptr<FfmpegFrameSource> video = FfmpegFrameSource::open(path, status);
    if (!video) return nullptr;
    if (options.fps) video->overrideFps(*options.fps);
    return video;
}

}  // namespace halvex
