#pragma once
// A folder of numbered pictures (PNG, TIFF or JPEG), or a printf-style
// pattern such as "frames/img%05d.png", played as a video: the pictures in
// natural numeric order ("img2" before "img10"), each one frame. Opened for
// measuring, a folder's frames are its one series (see pictureSeries). Every
// picture must have the first one's size; 16-bit pictures are shown through
// the stretch fixed from the first (see GreyStretch), colour ones as the
// integer part of their channel sum / 3.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "video/float_levels.h"
#include "video/frame_source.h"
#include "video/grey_stretch.h"

namespace halvex {

class ImageFolderSource final : public FrameSource {
public:
    // nullptr with `status` set when the folder or pattern names no usable pictures.
    // With `levelsOnly` (see SourceOptions) a flat first 16-bit picture is
    // no reason to refuse the folder.
    static std::unique_ptr<ImageFolderSource> open(const std::string& path, Status& status,
                                                   bool levelsOnly = false);

    const SourceInfo& info() const override { return info_; }
    Status readGrey(int64_t index, cv::Mat& grey) override;
    Status readLevels(int64_t index, cv::Mat& picture) override;
    std::string particulars() const override;
    void overrideFps(double fps);

    const std::vector<std::string>& files() const { return files_; }

private:
    ImageFolderSource() = default;
    Status openPath(const std::string& path, bool levelsOnly);
    // Frame `index` as one grey channel at its own depth.
    Status decodeChannel(int64_t index, cv::Mat& channel);

    std::string path_;
    SourceInfo info_;
    std::vector<std::string> files_;
    std::vector<std::string> passedOver_;  // pictures of the folder that are no frames
    GreyStretch stretch_;
    int firstDepth_ = 8;
    bool firstReal_ = false;   // floating-point pictures, read through floatLevels_
    FloatLevels floatLevels_;  // fixed from the first picture
    cv::Mat picture_;  // as read, before it becomes grey
};

// True when `a` comes before `b` in natural order: runs of digits compare
// as numbers, everything else character by character.
bool naturalLess(const std::string& a, const std::string& b);

// The files a printf-style pattern names (one %d conversion, optionally
// with zero padding and width, e.g. %05d; "%%" is a percent sign), counting
// from the first of 0 to 4 that exists up to the first missing number.
// Fills `files` with them; when the pattern is not of that form or matches
// nothing, `files` is left empty and the failure says which.
Status expandPattern(const std::string& pattern, std::vector<std::string>& files);

}  // namespace halvex
