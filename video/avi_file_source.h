#pragma once
// The AVI file source: open and check a file, then hand out frames by index
// as packed bottom-up DIBs.
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "video/frame_dib.h"

namespace halvex {

// Results of openAviFile. 11 to 13 are fatal: the caller prints nothing more
// and ends the process with that status.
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

// Results that end the process with themselves as its exit status.
constexpr bool isFatalOpenResult(int result) { return result >= kAviTooLarge; }

class AviFileSource {
public:
    AviFileSource();
    ~AviFileSource();
    AviFileSource(const AviFileSource&) = delete;
    AviFileSource& operator=(const AviFileSource&) = delete;

    // Opens and checks the file, printing its particulars to `diag`.
    // Returns an AviOpenResult. For 1 to 4, message() holds the composed text.
    int openAviFile(const std::string& path, std::ostream& diag);
    const std::string& message() const { return message_; }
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
    std::string message_;
    uint32_t pixelOffset_ = 0;
    uint32_t frameCount_ = 0;
    uint32_t rate_ = 0;
    uint32_t scale_ = 0;
};

}  // namespace halvex
