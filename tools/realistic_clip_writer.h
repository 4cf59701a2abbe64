#pragma once
// Writes a realistic clip to a file and its truth to a CSV. The file's name
// picks the kind: .avi (uncompressed 8-bit grey unless a codec is asked for),
// .mp4 / .m4v / .mov (H.264 by default), .mkv (MPEG-4 part 2 by default),
// any other container FFmpeg knows by its extension (with a codec given),
// .tif / .tiff (a multi-page stack, 8 or 16 bits), or a folder of numbered
// pictures: a name ending in '/' or a printf-style pattern (see
// image_folder_writer.h).
#include <string>

#include "base/status.h"
#include "tools/grey_video_encoder.h"
#include "tools/realistic_clip.h"

namespace halvex {

struct ClipOutputSettings {
    bool codecGiven = false;  // else the file name's usual codec
    EncoderSettings encoder;
    int depth = 8;  // bits per grey sample where the kind allows a choice
};

// The codec a file of this name gets when none is asked for.
VideoCodec defaultCodecFor(const std::string& path);

// The truth has the header "frame,particle,x,y" and one row per particle
// inside the picture per frame, in the picture's own pixels (4 decimals).
Status writeRealisticClip(const RealisticOptions& options, const ClipOutputSettings& output,
                          const std::string& clipPath, const std::string& truthPath);

}  // namespace halvex
