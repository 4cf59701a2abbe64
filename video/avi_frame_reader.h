#pragma once
// FFmpeg behind the file source: demuxes the video stream of an AVI file and
// turns frame number k into a packed DIB. Uncompressed rows of 8 to 32 bits
// are handed on byte for byte behind a header built from the stream format;
// everything else is decoded and handed on as 24-bit rows, bottom row first.
// Any frame can be asked for at any time; the reader seeks only when the
// wanted frame is not the next one in reading order.
// Frames are numbered by the file's index, empty chunks included: an empty
// chunk (a dropped frame, as `ffmpeg -c copy` writes them to keep a rate)
// shows the picture of the last chunk before it that holds one, as AVI
// players do, and reading such frames in order decodes each packet once.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "video/avi_headers.h"
#include "video/dib_layout.h"
#include "video/ffmpeg_handles.h"

namespace halvex {

class AviFrameReader {
public:
    enum class OpenStatus { kOk, kUnreadable, kNoStream, kNoDecoder };

    OpenStatus open(const std::string& path, const AviHeaders& headers);
    void close();

    // Frame `index` (0 = the first frame of the stream) into `dib`, whose
    // storage is reused from call to call. False when the file holds no such
    // frame or it does not decode; `dib` then holds nothing usable.
    bool readFrame(uint32_t index, std::vector<uint8_t>& dib);

    // The number of the stored picture that frame `index` shows: the index
    // itself, except that frames of empty chunks name the picture before
    // them. Two frames with the same number show the same picture.
    int64_t pictureOf(uint32_t index) const;

    // Frames the demuxer knows of (its index), for files whose headers state none.
    uint32_t knownFrames() const;
    // Why the last open or read failed, for diagnostics.
    const std::string& error() const { return error_; }

private:
    static constexpr int64_t kUnknown = std::numeric_limits<int64_t>::max();

    bool readRaw(int64_t target, std::vector<uint8_t>& dib);
    bool readDecoded(int64_t target, std::vector<uint8_t>& dib);
    bool seekTo(int64_t target);
    bool keyFrameReachable(int64_t target) const;
    int64_t packetNumber(int64_t expected) const;
    bool toBgrDib(const AVFrame& frame, std::vector<uint8_t>& dib);
    void readChunkPositions(const std::string& path);
    // The number of the picture stored after `number` in reading order.
    int64_t after(int64_t number) const;

    FormatContextPtr format_;
    CodecContextPtr codec_;
    SwsContextPtr sws_;
    FramePtr frame_;
    PacketPtr packet_;
    int stream_ = -1;
    bool raw_ = false;
    bool intraOnly_ = false;
    DibLayout rawLayout_;
    std::vector<uint8_t> formatBytes_;
    int64_t base_ = 0;               // number of the stream's first packet
    int64_t next_ = kUnknown;        // number of the frame the next read yields
    bool numberFromPacket_ = false;  // after a seek: count from the first packet read
    // Positions of the chunks that hold a picture, when the index shows
    // empty chunks between them; empty when every position holds one.
    std::vector<int64_t> positions_;
    int64_t lastChunk_ = 0;  // position of the last chunk, empty or not, when positions_ is used
    std::string error_;
};

}  // namespace halvex
