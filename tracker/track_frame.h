#pragma once
// One tracked frame: foreground, a new slot, detection and association.
#include <cstdint>
#include <functional>

#include <opencv2/core.hpp>

#include "tracker/extract_foreground.h"
#include "tracker/geometry.h"
#include "tracker/track_table.h"
#include "tracker/tuning.h"

namespace halvex {

struct TrackInputs {
    const cv::Mat* frameImage = nullptr;  // 640 x 482 CV_8UC1
    cv::Mat* foregroundImage = nullptr;   // 640 x 482 CV_8UC1
    const cv::Mat* maskImage = nullptr;   // 640 x 482 CV_32FC1
    uint32_t threshold = tuning::kStartThreshold;
    bool darkParticles = true;
    TickTime tickTime;
    MaskGeometry mask;
};

// What a tracked frame tells the user: its time, its particle count and a
// warning (empty when all is well). `updated` is false when the frame had no
// foreground and what is shown stays as it is.
struct TrackResult {
    bool updated = false;
    char time[24] = {};
    char count[16] = {};
    const char* warning = "";
};

extern const char* const kColoursUsedUpMessage;

// showForeground, when set, is called right after extraction (the "Tracker"
// view draws the foreground before detection clears it).
TrackResult trackFrame(TrackTable& table, const TrackInputs& in, ForegroundScratch& scratch,
                       const std::function<void()>& showForeground);

}  // namespace halvex
