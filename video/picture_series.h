#pragma once
// Which pictures of a folder make one series of frames. Acquisition software
// numbers a recording's pictures in one name ("cell_t0001.tif", ...), and a
// folder may hold more beside them: a projection or a background picture
// saved next to the frames, or the pictures of several channels, positions
// or focal planes, each numbered in its own field ("img_channel000_..._
// time000000012_z000.tif"). Measured as one series, those would be frames
// of something else, or a series that changes channel from frame to frame.
#include <string>
#include <vector>

namespace halvex {

struct PictureSeries {
    std::vector<std::string> files;       // the frames, in the order given
    std::vector<std::string> passedOver;  // pictures named unlike the frames
    // Why the folder holds no one series (several, numbered alike or in
    // several fields), with a pattern that opens one; empty when it does.
    std::string refusal;
};

// From a folder's pictures (paths, in natural order). The frames are the
// pictures whose names differ only in their numbers, the largest such set
// that one number tells apart; a folder whose names hold no numbers, or
// no two alike, is one series as it stands.
PictureSeries pictureSeries(const std::vector<std::string>& files, const std::string& folder);

}  // namespace halvex
