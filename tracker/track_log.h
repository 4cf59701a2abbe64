#pragma once
// Picking a drawn particle, walking its chain and the track log's blocks.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "base/status.h"
#include "tracker/track_table.h"

namespace halvex {

struct PickResult {
    bool found = false;
    uint32_t slot = 0;
    uint32_t record = 0;
    int32_t column = 0;  // the cell that was found (display coords)
    int32_t row = 0;
};

// Nearest marked pick-map cell within 15 px of (mx, my) (display coords).
PickResult findTrackAt(const PickMap& map, int32_t mx, int32_t my);

// Whether the found cell still names the particle drawn there: the ring
// refills slots while old cells stay in the map, so the record must still
// exist and sit at the cell's column and display row.
bool pickStillDrawn(const TrackTable& table, const PickResult& pick);

// Walks back to the chain's first record, then forward, calling visit for
// every record except the chain's last. Never leaves the store: a record
// index at or above its slot's count, or a step past slot 1 backwards or past
// the latest slot forwards, ends the walk.
void walkChain(const TrackTable& table, uint32_t slot, uint32_t record,
               const std::function<void(uint32_t slot, const ParticleRecord&)>& visit);

// One written line of a block: the time stamp of the point's slot and its
// position (y is the image row; the line shows the display row 482 - y).
struct TrackPoint {
    TickTime time;
    uint32_t x = 0;
    uint32_t y = 0;
};

// The block for the given points, one line each in the given order, CRLF
// line ends, no line end after "$$END TRACK". Select Track and the batch run
// both write their blocks through it, so the two stay byte for byte alike.
std::string formatTrackBlock(const TrackPoint* points, size_t count);

// The whole block for the chain through (slot, record), CRLF line ends,
// no line end after "$$END TRACK".
std::string formatTrackBlock(const TrackTable& table, uint32_t slot, uint32_t record);

// Appends text to the file at path (created when missing). A failure names
// the path and the reason.
Status appendToLog(const std::string& path, const std::string& text);

// "<folder>/halvexs-YYYY-MM-DD-HH-MM-SS.txt"
std::string defaultLogPath(const std::string& folder, const TickTime& start);

}  // namespace halvex
