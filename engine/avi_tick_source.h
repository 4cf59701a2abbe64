#pragma once
// An AVI file as the frame loop reads it: the AVI file source hands out a
// DIB per index, turned into the grey frame buffer.
#include <ostream>
#include <string>

#include "engine/tick_source.h"
#include "video/avi_file_source.h"
#include "video/convert_dib_to_frame.h"

namespace halvex {

class AviTickSource final : public TickSource {
public:
    // Opens and checks the file, printing its particulars to `diag`, and for
    // a refusal (1 to 4) its composed text; the status carries that text
    // without its outer line breaks, or the fatal exit status (11 to 13).
    Status open(const std::string& path, std::ostream& diag);
    // The kind of the open's result.
    AviOpenResult openResult() const { return avi_.lastOpenResult(); }

    bool live() const override { return false; }
    uint32_t frameCount() const override;
    Acquisition acquire(uint32_t index, FrameBuffer& frame) override;
    TickSourceFacts facts() const override;
    void suspend() override { avi_.clearFrames(); }

private:
    AviFileSource avi_;
    ConvertScratch scratch_;
};

}  // namespace halvex
