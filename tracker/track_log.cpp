#include "tracker/track_log.h"

#include "base/c_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tracker/geometry.h"

namespace halvex {

namespace {

constexpr int64_t kPickReach = 15;  // half size of the search window
constexpr int64_t kPickStartDistance2 = 500;

Status writeFailure(const std::string& path, int error) {
    return Status::failure("Could not write the track log " + path + ": " + std::strerror(error));
}

}  // namespace

PickResult findTrackAt(const PickMap& map, int32_t mx, int32_t my) {
    const int64_t x = mx, y = my;
    const int64_t firstColumn = std::max<int64_t>(x - kPickReach, 0);
    const int64_t lastColumn = std::min<int64_t>(x + kPickReach, kImageWidth - 1);
    const int64_t firstRow = std::max<int64_t>(y - kPickReach, 0);
    const int64_t lastRow = std::min<int64_t>(y + kPickReach, kImageHeight - 1);

    // Column by column, row by row, strictly nearer only: the first of
    // equally near cells wins.
    int64_t best = kPickStartDistance2;
    int64_t bestColumn = 0, bestRow = 0;
    for (int64_t cx = firstColumn; cx <= lastColumn; ++cx) {
        for (int64_t cy = firstRow; cy <= lastRow; ++cy) {
            if (map.cells[cy][cx].slot == 0) continue;
            const int64_t d2 = (cy - y) * (cy - y) + (cx - x) * (cx - x);
            if (d2 < best) {
                best = d2;
                bestColumn = cx;
                bestRow = cy;
            }
        }
    }
    // Column 0 doubles as "nothing remembered", so a particle drawn there
    // cannot be picked.
    PickResult result;
    if (bestColumn > 0) {
        const PickCell& cell = map.cells[bestRow][bestColumn];
        result.found = true;
        result.slot = cell.slot;
        result.record = cell.record;
        result.column = int32_t(bestColumn);
        result.row = int32_t(bestRow);
    }
    return result;
}

bool pickStillDrawn(const TrackTable& table, const PickResult& pick) {
    if (!pick.found || pick.slot >= kSlotCount) return false;
    const FrameSlot& slot = table.slots[pick.slot];
    if (pick.record >= std::min(slot.count, kRecordsPerSlot)) return false;
    const ParticleRecord& r = slot.records[pick.record];
    return int64_t(r.x) == pick.column && int64_t(kImageHeight) - int64_t(r.y) == pick.row;
}

void walkChain(const TrackTable& table, uint32_t slot, uint32_t record,
               const std::function<void(uint32_t slot, const ParticleRecord&)>& visit) {
    // A pick-map cell may name a slot that has been refilled since it was
    // drawn; every step is checked against the store, so a stale or broken
    // link ends the chain instead of leaving the table.
    auto valid = [&](uint32_t s, uint32_t r) {
        return s < kSlotCount && r < std::min(table.slots[s].count, kRecordsPerSlot);
    };
    if (!valid(slot, record)) return;

    // Back to the first record; slots 0 and 1 never have predecessors.
    while (table.slots[slot].records[record].prev != UNSET && slot > 1 &&
           valid(slot - 1, table.slots[slot].records[record].prev)) {
        record = table.slots[slot].records[record].prev;
        --slot;
    }
    // Forward, leaving out the last record; the latest slot has no successor.
    while (table.slots[slot].records[record].next != UNSET && slot != table.currentSlot &&
           valid(slot + 1, table.slots[slot].records[record].next)) {
        const ParticleRecord& r = table.slots[slot].records[record];
        if (visit) visit(slot, r);
        record = r.next;
        ++slot;
    }
}

std::string formatTrackBlock(const TrackPoint* points, size_t count) {
    std::string block = "\r\n$NEW TRACK\r\nHR\t MIN\t SEC\t MSEC\t X(px)\t Y(px)\r\n";
    for (size_t i = 0; i < count && points != nullptr; ++i) {
        const TrackPoint& p = points[i];
        char line[128];
        const int length =
            std::snprintf(line, sizeof line, "%02d\t %02d\t %02d\t %04d\t%04lld\t %04lld\r\n", p.time.hour,
                          p.time.minute, p.time.second, p.time.millisecond, static_cast<long long>(p.x),
                          static_cast<long long>(kImageHeight) - static_cast<long long>(p.y));
        if (length > 0) block.append(line, std::min<size_t>(static_cast<size_t>(length), sizeof line - 1));
    }
    block += "$$END TRACK";
    return block;
}

std::string formatTrackBlock(const TrackTable& table, uint32_t slot, uint32_t record) {
    std::vector<TrackPoint> points;
    walkChain(table, slot, record, [&](uint32_t s, const ParticleRecord& r) {
        // Only points detected in their own frame; carried-forward positions
        // and the unmatched first frame are left out.
        if (r.missed != 1) return;
        points.push_back(TrackPoint{table.slots[s].time, r.x, r.y});
    });
    return formatTrackBlock(points.data(), points.size());
}

Status appendToLog(const std::string& path, const std::string& text) {
    // Append only: the log grows by one block per selection and is never
    // truncated or rewritten.
    CFile file(path, "ab");
    if (!file.isOpen()) return writeFailure(path, file.error());
    file.write(text.data(), text.size());
    const int error = file.close();
    return error == 0 ? Status::success() : writeFailure(path, error);
}

std::string defaultLogPath(const std::string& folder, const TickTime& start) {
    char name[96];
    std::snprintf(name, sizeof name, "halvexs-%04d-%02d-%02d-%02d-%02d-%02d.txt", start.year, start.month,
                  start.day, start.hour, start.minute, start.second);
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

}  // namespace halvex
