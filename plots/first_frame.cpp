/*
 * Opens the video and reads frame 0 as grey, handing back the open or read failure, and refuses a
 * source without frames before reading.
 */
#include "plots/first_frame.h"

#include "video/open_frame_source.h"

namespace halvex {

Status readFirstFrame(const std::string& video, cv::Mat& grey) {
    Status status;
    const auto source = openFrameSource(video, status);
    if (!source) return status;
    if (source->info().frameCount == 0) return Status::failure(video + " holds no frame");
    return source->readGrey(0, grey);
}

}  // namespace halvex
