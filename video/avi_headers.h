#pragma once
// The numbers of an AVI file's own headers. FFmpeg reduces the time base
// (60000/2002 reads back as 30000/1001) and hides the sign of a top-down
// height, so the source reads avih, strh and strf itself.
#include <cstdint>
#include <istream>
#include <span>
#include <vector>

namespace halvex {

struct AviHeaders {
    // avih: the file information.
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t totalFrames = 0;
    // strh of the first video stream.
    uint32_t rate = 0;
    uint32_t scale = 0;
    uint32_t length = 0;
    int streamIndex = -1;  // position of that stream among all streams
    // strf of that stream: BITMAPINFOHEADER, possibly followed by a colour table.
    std::vector<uint8_t> format;
};

enum class AviHeaderStatus {
    kOk,
    kNotAvi,   // not a RIFF "AVI " file, or its main header cannot be read
    kNoVideo,  // no stream of type "vids"
};

// Walks the top-level chunks of the file to its header list and parses it.
AviHeaderStatus readAviHeaders(std::istream& in, AviHeaders& out);

// Parses the contents of the "hdrl" list (the bytes after its list type).
AviHeaderStatus parseHeaderList(std::span<const uint8_t> hdrl, AviHeaders& out);

}  // namespace halvex
