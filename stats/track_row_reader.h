#pragma once
// Reads the rows of a track CSV one at a time through a fixed buffer:
//   frame,time,track,colour,x,y,area,missed   (a batch run's CSV)
// Columns are found by name; frame, track, x and y are needed, time and
// missed are optional, others are ignored. Rows whose missed is 2 or more
// are positions carried forward over a missed detection and are skipped.
// Any input is safe: lines longer than the buffer, binary bytes, short rows
// and bad numbers end the reading with a message naming the line.
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace halvex {

// One measured position of a track. time is NaN when the CSV has no time.
struct TrackRow {
    uint64_t track = 0;
    uint32_t frame = 0;
    double time = 0;
    double x = 0;
    double y = 0;
};

class TrackRowReader {
public:
    // `name` is used in messages. Reads and checks the header line.
    TrackRowReader(std::istream& in, std::string name);
    Status header();
    // True with `row` filled; false at the end (status() ok) or on an error
    // (status() holds it).
    bool next(TrackRow& row);
    const Status& status() const { return status_; }
    bool hasTime() const { return timeColumn_ >= 0; }

    static constexpr size_t kMaxLine = 4096;

private:
    // The next line without its end, or false at the end of the input.
    bool readLine(std::string_view& line);
    bool fail(const std::string& reason);

    std::istream& in_;
    std::string name_;
    std::unique_ptr<char[]> buffer_;
    size_t begin_ = 0, end_ = 0;  // unread bytes are buffer_[begin_, end_)
    bool eof_ = false;
    uint64_t lineNumber_ = 0;
    Status status_;
    int frameColumn_ = -1, timeColumn_ = -1, trackColumn_ = -1, xColumn_ = -1, yColumn_ = -1,
        missedColumn_ = -1;
    size_t needed_ = 0;
    std::vector<std::string_view> fields_;
};

}  // namespace halvex
