#pragma once
// The CSV of a batch run: one row per record of every tracked frame,
//   frame,time,track,colour,x,y,area,missed
// frame: index of the video frame; time: its place in the video in seconds;
// track: 1, 2, ... in order of first appearance; colour: palette index, empty
// for a track without a colour; x: column; y: row of the video picture
// counted from its top line, both in the source's own pixels (whole numbers
// when the picture holds them one for one, otherwise with two decimals; see
// SourceGeometry); area: pixels of the blob; missed: 0 first
// tracked frame, 1 detected, 2 or more carried forward without a detection.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "base/c_file.h"
#include "base/status.h"
#include "batch/source_geometry.h"
#include "batch/track_collector.h"

namespace halvex {

// The row of the video picture, counted from its top line, that holds image
// row y (the frame buffer keeps the picture's 480 rows bottom up in rows 0 to
// 479). Negative for the two rows above the picture.
int64_t pictureRowOf(uint32_t imageRow);

class TrackCsv {
public:
    // Creates (or empties) the file and writes the header line; a failure
    // says why.
    Status open(const std::string& path, uint32_t rate, uint32_t scale,
                const SourceGeometry& geometry = SourceGeometry{});
    void write(const CollectedRecord& record);
    // Flushes and closes; a failure says why (also a failed write before).
    Status close();

private:
    // The buffer outlives the stream that writes through it.
    std::unique_ptr<char[]> buffer_;
    CFile file_;
    std::string path_;
    uint32_t rate_ = 0;
    uint32_t scale_ = 0;
    SourceGeometry geometry_;
};

}  // namespace halvex
