/*
 * Writes a source's size, rate and length as text, and lets a caller replace the rate. The text
 * uses the rate held at that moment, so an override must come first.
 */
#include "video/source_particulars.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace halvex {

std::string sourceParticulars(const std::string& path, const SourceInfo& info,
                              const std::vector<std::string>& notes) {
    char line[160];
    std::string text = path + " file details:\n";
    if (info.fpsKnown)
        std::snprintf(line, sizeof line, "Width = %d, Height = %d, FPS = %4.2f", info.width, info.height,
                      info.fps);
    else
        std::snprintf(line, sizeof line, "Width = %d, Height = %d, FPS = unknown (1.00 assumed)", info.width,
                      info.height);
    text += line;
    // Seconds at the rounded rate, as for AVI files; at least one frame a second.
    const long long perSecond = std::max<long long>(std::llround(info.fps), 1);
    // Whole-number division drops the remainder: 100 frames at 29.97 count as 100 / 30, giving 3
    // seconds.
    std::snprintf(line, sizeof line, "\nTotal Video Frames = %lld, Length = %lld sec.",
                  static_cast<long long>(info.frameCount),
                  static_cast<long long>(info.frameCount) / perSecond);
    text += line;
    for (const std::string& note : notes) text += "\n" + note;
    return text;
}

void overrideRate(SourceInfo& info, double fps) {
    // Zero, negative, infinite and NaN rates change nothing, so an unknown rate stays marked
    // unknown.
    if (!(fps > 0.0) || !std::isfinite(fps)) return;
    info.fps = fps;
    info.fpsKnown = true;
}

}  // namespace halvex
