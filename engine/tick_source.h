#pragma once
// What a frame tick reads from: a recorded file played by frame index, or a
// live camera. Each source puts its picture into the tick's 640 x 480 grey
// frame buffer (stored row 0 at the bottom) in its own way; the tick is the
// same for every source: acquire, smooth, track, render.
#include <cstdint>
#include <string>

#include "base/status.h"
#include "tracker/geometry.h"

namespace halvex {

// What one acquisition brought besides the picture.
struct Acquisition {
    // Not ok: the frame could not be read. The tick reports the message,
    // moves on and skips the frame (nothing is smoothed, tracked or drawn).
    Status status;
    // A fault that has just begun and that the user must not miss: held on
    // the messages label until the user acts.
    std::string fault;
    // A fault is over: `recovery` replaces the held report when that report
    // is `endedFault` (or when nothing is held).
    std::string recovery;
    std::string endedFault;
};

// What a source is, as a batch run needs it for times and positions.
struct TickSourceFacts {
    // The picture's size as the file states it (an AVI's height is negative
    // for a top-down file).
    int width = 0;
    int height = 0;
    // True for AVI frames, placed as convertDibToFrame places them; false
    // for grey pictures, always scaled to 640 x 480.
    bool dibPlacement = false;
    // The rate as the file's header states it (AVI), or 0 / 0 with `fps`.
    uint32_t rate = 0;
    uint32_t scale = 0;
    double fps = 0.0;
};

class TickSource {
public:
    virtual ~TickSource() = default;
    // A camera: frames are counted as they come, there is no end.
    virtual bool live() const = 0;
    // Frames to play through; 0 when there is nothing to read (and for a
    // live source, which has no count).
    virtual uint32_t frameCount() const = 0;
    // Puts frame `index` (a live source ignores it) into `frame` (640 x 480
    // bytes, bottom row first). A frame that cannot be used leaves `frame`
    // as it was.
    virtual Acquisition acquire(uint32_t index, FrameBuffer& frame) = 0;
    virtual TickSourceFacts facts() const = 0;
    // Another source takes over the frame loop (the camera was connected).
    virtual void suspend() {}
};

}  // namespace halvex
