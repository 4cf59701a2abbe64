#pragma once
// Counts the chunks the legacy index ("idx1") lists for one stream, empty
// ones included. FFmpeg's own index leaves empty chunks out, so this is how
// a file's dropped frames after its last picture are known.
#include <cstdint>
#include <istream>
#include <optional>

namespace halvex {

// Chunks of stream `stream` (0-based, as in the chunk ids "00dc", "01wb")
// listed in the file's idx1; none when the file has no readable idx1.
std::optional<uint32_t> countIndexedChunks(std::istream& in, int stream);

}  // namespace halvex
