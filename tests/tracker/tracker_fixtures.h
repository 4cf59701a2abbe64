#pragma once
// Pictures and stores made by code for the tracker's tests.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "tracker/geometry.h"
#include "tracker/track_table.h"

namespace halvex::test {

// The raw bits of the mask's white cells: a tiny positive (subnormal) float.
constexpr uint32_t kWhiteMaskBits = 0x00FFFFFF;

inline float floatFromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline cv::Mat greyFrame(uint8_t level) {
    return cv::Mat(kImageHeight, kImageWidth, CV_8UC1, cv::Scalar(level));
}

inline cv::Mat maskOf(uint32_t bits) {
    return cv::Mat(kImageHeight, kImageWidth, CV_32FC1, cv::Scalar(floatFromBits(bits)));
}

// A square spot of size x size pixels centred on (column, image row), its
// grey level shifted by delta (negative: darker).
inline void addSpot(cv::Mat& frame, int column, int row, int size, int delta) {
    const int half = size / 2;
    for (int r = row - half; r < row - half + size; ++r)
        for (int c = column - half; c < column - half + size; ++c)
            frame.at<uint8_t>(r, c) = cv::saturate_cast<uint8_t>(frame.at<uint8_t>(r, c) + delta);
}

// The store is several megabytes: keep it on the heap, initialised as at
// start-up.
inline std::unique_ptr<TrackTable> makeTable() {
    auto table = std::make_unique<TrackTable>();
    table->initialise();
    return table;
}

struct Point {
    uint32_t x, y;
};

// Slot f as detection and the first steps of the per-frame step leave it:
// positions set, colour UNSET (before a matcher runs).
inline void setDetected(TrackTable& table, uint32_t f, const std::vector<Point>& points) {
    FrameSlot& slot = table.slots[f];
    slot.count = static_cast<uint32_t>(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        ParticleRecord& r = slot.records[i];
        r = ParticleRecord{};
        r.x = points[i].x;
        r.y = points[i].y;
        r.area = 13;
        r.colour = UNSET;
    }
}

// Slot f as a first tracked frame leaves it: fresh colours, no links.
inline void setFirstFrame(TrackTable& table, uint32_t f, const std::vector<Point>& points) {
    setDetected(table, f, points);
    for (uint32_t i = 0; i < table.slots[f].count; ++i) {
        ParticleRecord& r = table.slots[f].records[i];
        r.colour = table.allocateColour();
        r.prev = r.next = UNSET;
        r.length = 0;
        r.missed = 0;
    }
    table.currentSlot = f;
}

}  // namespace halvex::test
