#pragma once
// Any video FFmpeg reads (MP4, MOV, MKV, WebM, MPEG, AVI with any codec),
// handed out as grey pictures in the file's own pixels. Frames read in order
// are decoded once each with no seeking; any other frame is reached by
// seeking to the key frame before it and decoding forward, through an index
// of the stream's packets that is built on the first such jump only, so a
// run that reads in order keeps no per-frame state.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "video/ffmpeg_handles.h"
#include "video/frame_source.h"

namespace halvex {

class FfmpegFrameSource final : public FrameSource {
public:
    // nullptr with `status` set when the file cannot be used.
    static std::unique_ptr<FfmpegFrameSource> open(const std::string& path, Status& status);

    const SourceInfo& info() const override { return info_; }
    Status readGrey(int64_t index, cv::Mat& grey) override;
    // A stream whose luma has more than 8 bits (16-bit FFV1, 10- or 12-bit
    // video) gives its own levels, 16-bit (CV_16UC1), from 0 to
    // 2^bits - 1 (a depth FFmpeg has no such grey format for: on the
    // 16-bit range); any other gives readGrey's picture.
    Status readLevels(int64_t index, cv::Mat& picture) override;
    std::string particulars() const override;

    // Replaces the rate the container states (or its absence).
    void overrideFps(double fps);

private:
    FfmpegFrameSource() = default;
    Status openFile(const std::string& path);
    int64_t countPackets();
    bool rewind();
    bool buildIndex();
    int64_t positionOf(int64_t pts) const;
    bool useIndex() const { return indexed_ && !index_.empty(); }
    Status seekTo(int64_t index);
    // Decodes the next picture in presentation order into picture_, with its
    // presentation time; false at the end of the stream or on a decoding error.
    bool decodeNext(int64_t& pts);
    Status read(int64_t index, cv::Mat& picture, bool levels);
    // The frame through FFmpeg's scaler into `out` (made already), in
    // `to` (an AVPixelFormat) at the source's size.
    void convert(const AVFrame& frame, cv::Mat& out, int to, int flags);
    void toGrey(const AVFrame& frame, cv::Mat& grey);
    void toLevels(const AVFrame& frame, cv::Mat& levels);

    std::string path_;
    SourceInfo info_;
    FormatContextPtr format_;
    CodecContextPtr codec_;
    SwsContextPtr sws_;
    FramePtr frame_;
    PacketPtr packet_;
    int stream_ = -1;
    bool draining_ = false;

    // Reading: the number of the frame the next picture belongs to (-1 just
    // after a seek, until a picture says), the decoded picture not yet placed
    // and its frame number, and the latest picture handed out (dropped frames
    // repeat it).
    int64_t next_ = 0;
    bool pending_ = false;
    int64_t pendingAt_ = 0;
    cv::Mat last_;
    bool haveLast_ = false;
    bool lastLevels_ = false;  // last_ holds levels rather than grey
    // The grey format of the stream's own levels when its luma (of its
    // first picture) has more than 8 bits, else AV_PIX_FMT_NONE.
    int levelsFormat_ = AV_PIX_FMT_NONE;
    // Time stamps that count frames (AVI): frame = pts - startPts_.
    bool framePts_ = false;
    bool countOnly_ = false;  // positions by counting pictures from the start
    bool aviIndex_ = false;   // an AVI: its index counts dropped frames too
    int64_t startPts_ = 0;
    // With time stamps that count frames: the last frame the file holds a
    // chunk for (-1 until one is read), so that the frames a cut recording
    // lacks are not taken for dropped ones.
    int64_t lastChunkAt_ = -1;
    // Frames from here on have no picture in the file (-1 until the end of
    // its pictures was read), so they fail without decoding to the end again.
    int64_t picturesEnd_ = -1;
    bool streamEnded_ = false;  // decodeNext last failed at the end of the stream
    // The frames an AVI's missing pictures at its end may repeat the last
    // one for: those its own index or its chunks count (0 in other files).
    int64_t repeatsUpTo() const;
    // The chunks an AVI's own index lists, empty ones included (FFmpeg's
    // index leaves those out): dropped frames after the last picture.
    int64_t indexedChunks_ = 0;
    // Damaged pictures (the one a cut runs through, a corrupt packet's, one
    // the decoder says it concealed errors in) are never handed out: the
    // time stamps of damaged packets, and the frames known to be damaged,
    // both sorted and capped at kMaxDamaged.
    std::vector<int64_t> damagedPts_, damaged_;
    bool pendingDamaged_ = false;  // the pending picture is damaged
    static void addSorted(std::vector<int64_t>& list, int64_t value);
    bool isDamaged(int64_t frame) const;
    Status damagedFrame(int64_t frame) const;
    Status undecodable(int64_t frame) const;  // no picture of its own, for whatever reason

    // The packet index, in presentation order: time stamp and whether the
    // packet was empty; key frames by their position in that order.
    struct IndexEntry {
        int64_t pts;
        int64_t dts;
        bool key;
        bool empty;
    };
    std::vector<IndexEntry> index_;
    bool indexed_ = false;
};

}  // namespace halvex
