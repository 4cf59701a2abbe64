#pragma once
// What a tracking run knows about itself beyond its CSV.
#include <cstdint>

namespace halvex {

struct RunFacts {
    uint64_t frames = 0;         // frames of the video; 0 when unknown
    uint64_t trackedFrames = 0;  // frames the tracker looked at; 0 when unknown
    double secondsPerFrame = 0;  // 0 when unknown: taken from the CSV's times
    double micronsPerPixel = 0;  // as the input states it; 0 when it does not
    bool rateAssumed = false;    // the input states no rate: times count one frame a second
};

}  // namespace halvex
