#pragma once
// The particulars lines every recorded input prints when it opens:
//   PATH file details:
//   Width = W, Height = H, FPS = R            (or "FPS = unknown (1.00 assumed)")
//   Total Video Frames = N, Length = S sec.
// followed by any lines of the source's own (`notes`, one per line).
#include <string>
#include <vector>

#include "video/frame_source.h"

namespace halvex {

std::string sourceParticulars(const std::string& path, const SourceInfo& info,
                              const std::vector<std::string>& notes = {});

// Sets the rate a user gave (a positive finite number), which counts as known.
void overrideRate(SourceInfo& info, double fps);

}  // namespace halvex
