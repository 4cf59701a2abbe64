#pragma once
// An AVI of one 4096 x 4 frame: one column past what the file source takes.
#include <string>
#include <vector>

#include "tools/avi_writer.h"

namespace halvex::test {

inline bool writeTooWideClip(const std::string& path) {
    AviFormat wide;
    wide.width = 4096;
    wide.height = 4;
    wide.palette = greyPalette();
    return writeBytes(path, makeAvi(wide, {std::vector<uint8_t>(4096 * 4, 100)}));
}

}  // namespace halvex::test
