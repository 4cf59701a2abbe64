#pragma once
// One interface for every recorded input: what it is, and its frames as grey
// pictures in the source's own pixels. Sources of each kind (FFmpeg video,
// TIFF stacks, image folders) implement it; openFrameSource picks one by path.
#include <cstdint>
#include <string>

#include <opencv2/core.hpp>

#include "base/status.h"

namespace halvex {

struct SourceInfo {
    int width = 0;
    int height = 0;
    int64_t frameCount = 0;  // frames in the source; -1 for a live source
    double fps = 1.0;        // frames per second used for times
    bool fpsKnown = true;    // false: the source states no rate and fps is assumed
    std::string kind;        // the container's or format's short name, e.g. "MP4", "TIFF"
    // Every frame holds the levels as the camera recorded them: stored
    // uncompressed or with lossless compression, not as lossy video
    // or JPEG pictures, whose compression flattens the faintest detail.
    bool lossless = false;
    // The micrometres a pixel spans, as the file states it (a microscope
    // stack's metadata); 0 where it does not.
    double micronsPerPixel = 0;
};

class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual const SourceInfo& info() const = 0;
    // Frame `index` (0 .. frameCount - 1) as an 8-bit grey picture of
    // info().width x info().height, top row first, written into `grey` (which
    // is reallocated only when its size or type differs). Reading frames in
    // increasing order decodes each once without seeking; any index may be
    // asked for at any time.
    virtual Status readGrey(int64_t index, cv::Mat& grey) = 0;
    // Frame `index` at the source's own depth, for measuring rather than
    // showing: a 16-bit source gives its levels as they are (CV_16UC1), where
    // readGrey squeezes them into 8 bits and faint particles can fall
    // between two grey levels; every other source gives readGrey's picture.
    virtual Status readLevels(int64_t index, cv::Mat& picture) { return readGrey(index, picture); }
    // The particulars lines that describe the source to a user.
    virtual std::string particulars() const = 0;
};

}  // namespace halvex
