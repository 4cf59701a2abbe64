#pragma once
// Writes grey pictures as a compressed video through libavformat and
// libavcodec: MJPEG, H.264, MPEG-4 part 2 or lossless FFV1 (8- or 16-bit
// grey, as some labs keep camera data), in the container that the file's
// extension names (.avi, .mp4, .mkv, .mov, ...). The files carry no time
// stamps or version strings of their own, so the same pictures and settings
// give the same bytes.
#include <cstdint>
#include <memory>
#include <string>

#include "base/status.h"

namespace halvex {

enum class VideoCodec { Raw, Mjpeg, H264, Mpeg4, Ffv1 };

// "raw", "mjpeg", "h264", "mpeg4" or "ffv1"; false for any other name.
bool parseVideoCodec(const std::string& name, VideoCodec& out);
const char* videoCodecName(VideoCodec codec);

struct EncoderSettings {
    VideoCodec codec = VideoCodec::Mjpeg;
    // MJPEG and MPEG-4: the fixed quantiser (2 best .. 31); H.264: the
    // constant rate factor (0 .. 51). Negative: the codec's default here
    // (MJPEG 4, MPEG-4 4, H.264 22), which leaves visible but realistic
    // compression artefacts.
    int quality = -1;
    int gop = 50;   // frames between key frames (H.264, MPEG-4)
    int depth = 8;  // bits per sample: 16 for FFV1 only
};

class GreyVideoEncoder {
public:
    GreyVideoEncoder();
    ~GreyVideoEncoder();
    GreyVideoEncoder(const GreyVideoEncoder&) = delete;
    GreyVideoEncoder& operator=(const GreyVideoEncoder&) = delete;

    // Creates `path`. Raw is not a codec here (the AVI writer handles it).
    Status open(const std::string& path, int width, int height, double fps, const EncoderSettings& settings);
    // `grey`: width x height bytes, top row first.
    Status addFrame(const uint8_t* grey);
    // The same for a 16-bit stream: width x height samples.
    Status addFrame16(const uint16_t* samples);
    // Flushes the encoder and completes the file.
    Status finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace halvex
