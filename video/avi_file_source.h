#pragma once
// The AVI file source: open and check a file, then hand out frames by index
// as packed bottom-up DIBs.
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "base/status.h"
#include "video/frame_dib.h"

namespace halvex {

// The kinds of an open's result. 1 to 4 are refusals the user is told about;
// 11 to 13 are fatal: the caller prints nothing more and ends the process with
// that status. The batch run also ends with 1 to 4 as its exit status.
enum AviOpenResult : int {
    kAviOpened = 0,
    kAviCannotOpen = 1,
    kAviNotAvi = 2,
    kAviNoVideo = 3,
    kAviNoFrame = 4,
    kAviTooLarge = 11,
    kAviNoFormat = 12,
    kAviNoMemory = 13,
};

class AviFileSource {
public:
    AviFileSource();
    ~AviFileSource();
    AviFileSource(const AviFileSource&) = delete;
    AviFileSource& operator=(const AviFileSource&) = delete;

    // Opens and checks the file, printing its particulars to `diag`. A
    // refusal (1 to 4) carries the composed text, line breaks included, for
    // the caller to show; a fatal result (11 to 13) carries its exit status
    // and no text, as the particulars already said why.
    Status openAviFile(const std::string& path, std::ostream& diag);
    // The kind of the last open's result.
    AviOpenResult lastOpenResult() const { return lastOpenResult_; }
    // Why the last open or fetch failed, in FFmpeg's words (diagnostics only).
    const std::string& detail() const;

    // 0 when frame `index` became currentFrame(); 1 when index >= frameCount.
    int getAviFrame(uint32_t index);
    void releaseAviFrame(uint32_t index);

    FrameDib firstFrame() const;
    FrameDib currentFrame() const;
    // Forget both frames (the camera took over).
    void clearFrames();

    uint32_t pixelOffset() const { return pixelOffset_; }
    uint32_t frameCount() const { return frameCount_; }
    uint32_t rate() const { return rate_; }
    uint32_t scale() const { return scale_; }
    bool isOpen() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    AviOpenResult lastOpenResult_ = kAviCannotOpen;
    uint32_t pixelOffset_ = 0;
    uint32_t frameCount_ = 0;
    uint32_t rate_ = 0;
    uint32_t scale_ = 0;
};

}  // namespace halvex
