#include "video/avi_frame_reader.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>

#include "video/avi_chunk_count.h"
#include "video/ffmpeg_error.h"

extern "C" {
#include <libavutil/log.h>
}

namespace halvex {
namespace {

// FFmpeg's own log lines would mix with the particulars on standard error;
// failures reach the caller as results and error() texts instead.
void quietLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

}  // namespace

AviFrameReader::OpenStatus AviFrameReader::open(const std::string& path, const AviHeaders& headers) {
    quietLibrary();
    close();
    // "file:" keeps FFmpeg from reading a path such as "pipe:0" as another protocol.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* ctx = nullptr;
    const int opened =
        avformat_open_input(&ctx, ("file:" + path).c_str(), av_find_input_format("avi"), &options);
    av_dict_free(&options);
    if (opened < 0) {
        error_ = ffmpegError("avformat_open_input", opened);
        return OpenStatus::kUnreadable;
    }
    format_.reset(ctx);

    // The stream order of the headers is FFmpeg's stream order.
    stream_ = headers.streamIndex;
    if (stream_ < 0 || unsigned(stream_) >= ctx->nb_streams ||
        ctx->streams[stream_]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
        stream_ = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    }
    if (stream_ < 0) {
        error_ = ffmpegError("av_find_best_stream", stream_);
        return OpenStatus::kNoStream;
    }
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        if (int(i) != stream_) ctx->streams[i]->discard = AVDISCARD_ALL;
    }
    const AVStream* st = ctx->streams[stream_];
    base_ = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    next_ = base_;
    packet_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    formatBytes_ = headers.format;

    readChunkPositions(path);

    raw_ = rawDibLayout(formatBytes_, rawLayout_);
    if (raw_) return OpenStatus::kOk;

    const AVCodec* decoder = avcodec_find_decoder(st->codecpar->codec_id);
    if (!decoder) {
        error_ = std::string("no decoder for ") + avcodec_get_name(st->codecpar->codec_id);
        return OpenStatus::kNoDecoder;
    }
    codec_.reset(avcodec_alloc_context3(decoder));
    int r = avcodec_parameters_to_context(codec_.get(), st->codecpar);
    if (r >= 0) {
        codec_->thread_count = 1;  // frame threads would hold frames back
        codec_->max_pixels = kMaxDibBytes / 3;
        r = avcodec_open2(codec_.get(), decoder, nullptr);
    }
    if (r < 0) {
        error_ = ffmpegError("avcodec_open2", r);
        codec_.reset();
        return OpenStatus::kNoDecoder;
    }
    const AVCodecDescriptor* d = avcodec_descriptor_get(decoder->id);
    intraOnly_ = d && (d->props & AV_CODEC_PROP_INTRA_ONLY);
    return OpenStatus::kOk;
}

void AviFrameReader::close() {
    sws_.reset();
    codec_.reset();
    format_.reset();
    frame_.reset();
    packet_.reset();
    stream_ = -1;
    raw_ = false;
    next_ = kUnknown;
    numberFromPacket_ = false;
    positions_.clear();
    error_.clear();
}

void AviFrameReader::readChunkPositions(const std::string& path) {
    // The demuxer's index leaves out empty chunks but counts them in the
    // time stamps of the chunks after them: gaps in those stamps are the
    // empty chunks.
    positions_.clear();
    AVStream* st = format_->streams[stream_];
    const int count = avformat_index_get_entries_count(st);
    bool gaps = false;
    int64_t last = base_ - 1;
    for (int i = 0; i < count; ++i) {
        const AVIndexEntry* e = avformat_index_get_entry(st, i);
        if (!e || e->timestamp <= last) {  // out of order: not an index to number frames by
            positions_.clear();
            return;
        }
        gaps = gaps || e->timestamp != last + 1;
        last = e->timestamp;
        positions_.push_back(e->timestamp);
    }
    if (!gaps) {
        positions_.clear();
        return;
    }
    // Empty chunks after the last picture still show it; only the file's
    // own index says how many there are.
    lastChunk_ = positions_.back();
    std::ifstream in(path, std::ios::binary);
    if (const std::optional<uint32_t> chunks = countIndexedChunks(in, stream_); chunks && *chunks > 0)
        lastChunk_ = std::max(lastChunk_, base_ + int64_t(*chunks) - 1);
}

int64_t AviFrameReader::pictureOf(uint32_t index) const {
    const int64_t position = base_ + int64_t(index);
    if (positions_.empty() || position > lastChunk_) return position;
    // The last chunk at or before the position that holds a picture; before
    // the first one, the first picture.
    auto it = std::upper_bound(positions_.begin(), positions_.end(), position);
    return it == positions_.begin() ? *it : *std::prev(it);
}

int64_t AviFrameReader::after(int64_t number) const {
    if (positions_.empty()) return number + 1;
    auto it = std::upper_bound(positions_.begin(), positions_.end(), number);
    return it == positions_.end() ? number + 1 : *it;
}

uint32_t AviFrameReader::knownFrames() const {
    if (!format_) return 0;
    const AVStream* st = format_->streams[stream_];
    if (st->nb_frames > 0) return uint32_t(std::min<int64_t>(st->nb_frames, UINT32_MAX));
    return uint32_t(std::max(avformat_index_get_entries_count(st), 0));
}

bool AviFrameReader::readFrame(uint32_t index, std::vector<uint8_t>& dib) {
    if (!format_ || (!raw_ && !codec_)) return false;
    const int64_t target = pictureOf(index);
    return raw_ ? readRaw(target, dib) : readDecoded(target, dib);
}

bool AviFrameReader::seekTo(int64_t target) {
    int r = av_seek_frame(format_.get(), stream_, target, AVSEEK_FLAG_BACKWARD);
    if (r < 0) r = av_seek_frame(format_.get(), stream_, base_, AVSEEK_FLAG_BACKWARD);
    if (codec_) avcodec_flush_buffers(codec_.get());
    next_ = kUnknown;
    numberFromPacket_ = true;
    if (r < 0) error_ = ffmpegError("av_seek_frame", r);
    return r >= 0;
}

int64_t AviFrameReader::packetNumber(int64_t expected) const {
    if (packet_->dts != AV_NOPTS_VALUE) return packet_->dts;
    if (packet_->pts != AV_NOPTS_VALUE) return packet_->pts;
    return expected;
}

bool AviFrameReader::readRaw(int64_t target, std::vector<uint8_t>& dib) {
    if (next_ != target && !seekTo(target)) return false;
    for (;;) {
        const int r = av_read_frame(format_.get(), packet_.get());
        if (r < 0) {
            error_ = ffmpegError("av_read_frame", r);
            next_ = kUnknown;
            return false;
        }
        const int64_t number = packetNumber(next_ == kUnknown ? target : next_);
        if (packet_->stream_index != stream_ || number < target) {
            av_packet_unref(packet_.get());
            continue;
        }
        next_ = after(number);
        if (number > target) {  // the file holds no frame `target`
            av_packet_unref(packet_.get());
            error_ = "frame missing from the file";
            return false;
        }
        // The packet is the stored rows. A short one (a cut frame) leaves the
        // rows it lacks black; a long one is cut. Empty chunks (dropped
        // frames) never come as packets: those frames are missing.
        dib.resize(rawLayout_.totalBytes());
        writeDibHead(rawLayout_, formatBytes_, dib.data());
        uint8_t* pixels = dib.data() + rawLayout_.pixelOffset();
        const size_t have = std::min(size_t(packet_->size), rawLayout_.pixelBytes);
        std::memcpy(pixels, packet_->data, have);
        std::memset(pixels + have, 0, rawLayout_.pixelBytes - have);
        av_packet_unref(packet_.get());
        return true;
    }
}

bool AviFrameReader::keyFrameReachable(int64_t target) const {
    // Reading on is cheaper than seeking when no key frame lies between the
    // reading position and the target.
    if (next_ == kUnknown || next_ > target) return false;
    if (next_ == target) return true;
    const AVStream* st = format_->streams[stream_];
    const int i = av_index_search_timestamp(const_cast<AVStream*>(st), target, AVSEEK_FLAG_BACKWARD);
    const AVIndexEntry* e = i >= 0 ? avformat_index_get_entry(const_cast<AVStream*>(st), i) : nullptr;
    return e && e->timestamp <= next_;
}

bool AviFrameReader::readDecoded(int64_t target, std::vector<uint8_t>& dib) {
    if (!keyFrameReachable(target) && !seekTo(target)) return false;
    bool flushed = false;
    for (;;) {
        int r;
        while ((r = avcodec_receive_frame(codec_.get(), frame_.get())) == 0) {
            // Intra-only codecs give each packet its own frame, so the packet's
            // number names the frame even where a damaged packet gave none.
            // Otherwise frames are counted from the key frame the seek reached.
            int64_t number = next_;
            if (intraOnly_ && frame_->pkt_dts != AV_NOPTS_VALUE) number = frame_->pkt_dts;
            next_ = number == kUnknown ? kUnknown : after(number);
            if (number < target) {
                av_frame_unref(frame_.get());
                continue;
            }
            const bool ok = number == target && toBgrDib(*frame_, dib);
            av_frame_unref(frame_.get());
            if (number != target) error_ = "frame missing from the file";
            return ok;
        }
        if (r != AVERROR(EAGAIN) || flushed) {  // end of stream or a broken decoder
            if (r != AVERROR(EAGAIN)) error_ = ffmpegError("avcodec_receive_frame", r);
            next_ = kUnknown;
            return false;
        }
        r = av_read_frame(format_.get(), packet_.get());
        if (r < 0) {  // end of file: let the decoder hand out what it holds back
            avcodec_send_packet(codec_.get(), nullptr);
            flushed = true;
            continue;
        }
        if (packet_->stream_index != stream_) {
            av_packet_unref(packet_.get());
            continue;
        }
        if (numberFromPacket_) {
            next_ = packetNumber(target);
            numberFromPacket_ = false;
        }
        avcodec_send_packet(codec_.get(), packet_.get());  // a damaged packet just gives no frame
        av_packet_unref(packet_.get());
    }
}

bool AviFrameReader::toBgrDib(const AVFrame& frame, std::vector<uint8_t>& dib) {
    DibLayout layout;
    if (!bgrDibLayout(frame.width, frame.height, layout)) {
        error_ = "decoded frame too large";
        return false;
    }
    sws_.reset(sws_getCachedContext(sws_.release(), frame.width, frame.height, AVPixelFormat(frame.format),
                                    frame.width, frame.height, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr,
                                    nullptr, nullptr));
    if (!sws_) {
        error_ = "no conversion from the decoded pixel format";
        return false;
    }
    if (dib.size() != layout.totalBytes()) {
        // New storage: zero it once, so that the row padding, which the
        // conversion never writes, stays 0.
        dib.assign(layout.totalBytes(), 0);
    }
    writeDibHead(layout, {}, dib.data());
    // Bottom row first: start at the last stored row and step backwards.
    uint8_t* const last = dib.data() + layout.pixelOffset() + layout.rowBytes * size_t(layout.height - 1);
    uint8_t* dst[4] = {last, nullptr, nullptr, nullptr};
    const int dstStride[4] = {-int(layout.rowBytes), 0, 0, 0};
    sws_scale(sws_.get(), frame.data, frame.linesize, 0, frame.height, dst, dstStride);
    return true;
}

}  // namespace halvex
