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
    // Opens and checks the file, printing its particulars to `diag`; the
    // status carries the open result's message (1 to 4) or its fatal exit
    // code (11 to 13).
    Status open(const std::string& path, std::ostream& diag);
    // The open result as a number (kAviOpened, 1 to 4, or 11 to 13).
    int openResult() const { return openResult_; }

    bool live() const override { return false; }
    uint32_t frameCount() const override;
    Acquisition acquire(uint32_t index, FrameBuffer& frame) override;
    TickSourceFacts facts() const override;
    void suspend() override { avi_.clearFrames(); }

private:
    AviFileSource avi_;
    ConvertScratch scratch_;
    int openResult_ = kAviCannotOpen;
};

}  // namespace halvex
