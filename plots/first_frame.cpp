#include "plots/first_frame.h"

#include <memory>
#include <sstream>

#include "tracker/geometry.h"
#include "video/avi_file_source.h"
#include "video/convert_dib_to_frame.h"

namespace halvex {

Status readFirstFrame(const std::string& video, cv::Mat& grey) {
    AviFileSource source;
    std::ostringstream particulars;   // the source describes itself; not wanted here
    if (source.openAviFile(video, particulars) != kAviOpened || source.getAviFrame(0) != 0)
        return Status::failure("cannot read the first frame of " + video);
    const FrameDib frame = source.currentFrame();
    if (!frame) return Status::failure("cannot read the first frame of " + video);
    // The frame buffer holds the picture's rows bottom first.
    const auto buffer = std::make_unique<FrameBuffer>();
    ConvertScratch scratch;
    convertDibToFrame(frame, source.firstFrame(), source.pixelOffset(), buffer->pixels, scratch);
    source.releaseAviFrame(0);
    const cv::Mat rows(kSourceRows, kImageWidth, CV_8UC1, buffer->pixels);
    cv::flip(rows, grey, 0);
    return {};
}

}  // namespace halvex
