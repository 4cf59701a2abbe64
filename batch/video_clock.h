#pragma once
// A clock that tells the time of the video frame being shown instead of the
// time of day: a batch run stamps every tracked slot with the frame's place
// in the video, so logs of the same file always read the same.
#include <cstdint>

#include "engine/clock.h"

namespace halvex {

// Milliseconds from frame 0 to frame `index` of a video running at
// rate / scale frames per second, rounded down. 0 when the file states no
// rate (rate or scale 0).
uint64_t videoMilliseconds(uint32_t index, uint32_t rate, uint32_t scale);

// A rate in frames per second as rate / scale: exact for whole rates and
// the NTSC family (n * 1000 / 1001), otherwise to five decimals.
void rateAsFraction(double fps, uint32_t& rate, uint32_t& scale);

// Hour, minute, second and millisecond of a video time; the date fields stay
// 0. Hours past 65535 (seven years of video) read 65535.
TickTime videoTickTime(uint64_t milliseconds);

class VideoClock : public Clock {
public:
    VideoClock(uint32_t rate = 0, uint32_t scale = 0) : rate_(rate), scale_(scale) {}
    void setRate(uint32_t rate, uint32_t scale) {
        rate_ = rate;
        scale_ = scale;
    }
    // The index of the frame that the next tick shows.
    void setFrame(uint32_t index) { frame_ = index; }
    TickTime now() override { return videoTickTime(videoMilliseconds(frame_, rate_, scale_)); }

private:
    uint32_t rate_;
    uint32_t scale_;
    uint32_t frame_ = 0;
};

}  // namespace halvex
