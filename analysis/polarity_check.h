#pragma once
// Whether the particles may be of the other polarity than the one chosen
// (dark, or bright with --white): then the clear spots of the picture are
// mostly on the other side of the background, and the run finds something
// else (a ring around each particle, or noise). The run says so, once.
#include <vector>

#include "analysis/frame_extrema.h"

namespace halvex {

// Spots this many noise units from the floor are clear ones.
constexpr double kClearSpotLevel = 6.0;

// True when, over the frames, the clear spots of the other polarity
// (maxima of the mirrored smoothed contrast) are at least twice as many
// as those of the chosen one, and at least a handful.
bool otherPolarityDominates(const std::vector<FrameExtrema>& extrema);

}  // namespace halvex
