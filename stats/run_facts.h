#pragma once
// What a tracking run knows about itself beyond its CSV.
#include <cstdint>

namespace halvex {

struct RunFacts {
    uint64_t frames = 0;          // frames of the video; 0 when unknown
    uint64_t trackedFrames = 0;   // frames the tracker looked at; 0 when unknown
    double secondsPerFrame = 0;   // 0 when unknown: taken from the CSV's times
    // The picture the positions refer to, when it is not the source's own
    // (the window's tracker works on the source scaled to 640 x 480); 0: own.
    int pictureWidth = 0;
    int pictureHeight = 0;
};

}  // namespace halvex
