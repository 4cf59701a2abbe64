#pragma once
// Any input other than an AVI file (video of another container, a TIFF
// stack, a folder or pattern of pictures) as the frame loop reads it: its
// FrameSource's grey frames in their own pixels, placed at 640 x 480.
#include <memory>
#include <ostream>
#include <string>

#include <opencv2/core.hpp>

#include "engine/tick_source.h"
#include "video/convert_dib_to_frame.h"
#include "video/open_frame_source.h"

namespace halvex {

class FrameSourceTickSource final : public TickSource {
public:
    // Opens the input, printing its particulars to `diag`; a failure is
    // printed there as one line and returned in the same words.
    Status open(const std::string& path, const SourceOptions& options, std::ostream& diag);

    bool live() const override { return false; }
    uint32_t frameCount() const override;
    // A frame that cannot be read comes back as a failure naming it.
    Acquisition acquire(uint32_t index, FrameBuffer& frame) override;
    TickSourceFacts facts() const override;

private:
    std::unique_ptr<FrameSource> source_;
    cv::Mat grey_;  // the latest frame in its own pixels
    ConvertScratch scratch_;
};

}  // namespace halvex
