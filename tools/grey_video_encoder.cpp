/*
 * Encodes grey pictures into a video file through FFmpeg. open picks the encoder and container,
 * writes the file's header and prepares one frame that is reused for every picture. addFrame or
 * addFrame16 fills that frame according to the stream's depth and hands it to Impl::encode, which
 * writes whatever packets are ready. finish drains the encoder and completes the file; without it
 * the trailer is not written. Settings are chosen so that the same input gives the same bytes.
 */
#include "tools/grey_video_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace halvex {
namespace {

// av_strerror fills in a generic text even for codes it does not know, so its result needs no
// check.
std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

// Compares with the names from videoCodecName, so both directions share one spelling. The match is
// exact, case included, and `out` keeps its value when nothing matches.
bool parseVideoCodec(const std::string& name, VideoCodec& out) {
    for (const VideoCodec c :
         {VideoCodec::Raw, VideoCodec::Mjpeg, VideoCodec::H264, VideoCodec::Mpeg4, VideoCodec::Ffv1}) {
        if (name == videoCodecName(c)) {
            out = c;
            return true;
        }
    }
    return false;
}

const char* videoCodecName(VideoCodec codec) {
    switch (codec) {
        case VideoCodec::Raw:
            return "raw";
        case VideoCodec::Mjpeg:
            return "mjpeg";
        case VideoCodec::H264:
            return "h264";
        case VideoCodec::Mpeg4:
            return "mpeg4";
        case VideoCodec::Ffv1:
            return "ffv1";
    }
    return "?";
}

// Owns the FFmpeg objects of one file, except `stream`, which belongs to `format` and is freed
// with it.
struct GreyVideoEncoder::Impl {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    bool headerWritten = false;
    bool fullRange = true;  // MJPEG keeps 0..255; the others use 16..235 luma
    uint8_t luma[256] = {};
    int64_t next = 0;
    std::string path;

    // Works for a file opened only part of the way, since the FFmpeg free calls accept null. The
    // output has to be closed before the format context that holds it is freed; after finish has
    // closed it, `pb` is null and is skipped.
    ~Impl() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format) {
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // FFmpeg's own text is added only for negative codes; other failures carry just the message.
    Status fail(const std::string& what, int code) const {
        return Status::failure(path + ": " + what + (code < 0 ? " (" + avError(code) + ")" : std::string()));
    }

    // Sends `picture` (null: flush) and writes every packet that comes out.
    Status encode(AVFrame* picture) {
        // One picture may yield no packet or several, because encoders can hold frames back. The
        // loop therefore runs until the encoder asks for more input (EAGAIN) or, after a flush,
        // reports its end (AVERROR_EOF); both are normal endings.
        int r = avcodec_send_frame(codec, picture);
        if (r < 0) return fail("the encoder refused a frame", r);
        while ((r = avcodec_receive_packet(codec, packet)) == 0) {
            // The container may have replaced the stream's time base when its header was written.
            // With 1/25 in the codec and 1/12800 in the stream, time 3 becomes 1536; unscaled, the
            // video would play at the wrong speed.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The muxer takes over the packet's data and leaves the packet blank, so the same one
            // can receive the next output.
            r = av_interleaved_write_frame(format, packet);
            if (r < 0) return fail("cannot write a packet", r);
        }
        if (r != AVERROR(EAGAIN) && r != AVERROR_EOF) return fail("the encoder failed", r);
        return Status::success();
    }
};

GreyVideoEncoder::GreyVideoEncoder() = default;
GreyVideoEncoder::~GreyVideoEncoder() = default;

Status GreyVideoEncoder::open(const std::string& path, int width, int height, double fps,
                              const EncoderSettings& settings) {
    // Opening again destroys the previous Impl, closing its file without a trailer if finish was
    // not called.
    impl_ = std::make_unique<Impl>();
    Impl& m = *impl_;
    m.path = path;
    // The encoders' own progress chatter is of no use here; errors come back as values.
    if (av_log_get_level() > AV_LOG_ERROR) av_log_set_level(AV_LOG_ERROR);
    const char* encoderName = nullptr;
    switch (settings.codec) {
        case VideoCodec::Mjpeg:
            encoderName = "mjpeg";
            break;
        case VideoCodec::H264:
            encoderName = "libx264";
            break;
        case VideoCodec::Mpeg4:
            encoderName = "mpeg4";
            break;
        case VideoCodec::Ffv1:
            encoderName = "ffv1";
            break;
        case VideoCodec::Raw:
            return Status::failure(path + ": raw frames go to an AVI file only");
    }
    // Depth 8 goes with every codec here, depth 16 with FFV1 alone.
    if (settings.depth != 8 && !(settings.depth == 16 && settings.codec == VideoCodec::Ffv1))
        return Status::failure(path + ": only FFV1 video is written with 16 bits");
    if (settings.codec == VideoCodec::H264 && (width % 2 || height % 2))
        return Status::failure(path + ": H.264 pictures (4:2:0) need an even width and height");
    const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName);
    if (!encoder) return Status::failure(path + ": this FFmpeg has no " + encoderName + " encoder");

    // The container is guessed from the file name's extension.
    int r = avformat_alloc_output_context2(&m.format, nullptr, nullptr, path.c_str());
    if (r < 0 || !m.format) return m.fail("no container is known for this file name", r);
    // Keeps library version strings out of the file, which would otherwise differ between FFmpeg
    // builds.
    m.format->flags |= AVFMT_FLAG_BITEXACT;

    m.codec = avcodec_alloc_context3(encoder);
    m.packet = av_packet_alloc();
    m.frame = av_frame_alloc();
    if (!m.codec || !m.packet || !m.frame) return Status::failure(path + ": out of memory");
    // The time base is the inverse of the frame rate, so a timestamp is simply a frame number:
    // 25.0 becomes 25/1 and each tick lasts 1/25 s.
    const AVRational rate = av_d2q(fps, 100000);
    m.codec->width = width;
    m.codec->height = height;
    m.codec->time_base = av_inv_q(rate);
    m.codec->framerate = rate;
    m.codec->thread_count = 1;  // the output then depends on nothing but the input
    m.codec->flags |= AV_CODEC_FLAG_BITEXACT;
    // Some containers, MP4 for one, keep the codec's parameters in the file header instead of in
    // the stream. The encoder has to know this before it is opened.
    if (m.format->oformat->flags & AVFMT_GLOBALHEADER) m.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    AVDictionary* options = nullptr;
    m.fullRange = settings.codec == VideoCodec::Mjpeg || settings.codec == VideoCodec::Ffv1;
    if (settings.codec == VideoCodec::Ffv1) {
        // Grey planes alone, kept exactly.
        m.codec->pix_fmt = settings.depth == 16 ? AV_PIX_FMT_GRAY16LE : AV_PIX_FMT_GRAY8;
    } else if (settings.codec == VideoCodec::H264) {
        m.codec->pix_fmt = AV_PIX_FMT_YUV420P;
        m.codec->gop_size = settings.gop;
        // A negative quality selects the default of 22. On this scale lower numbers mean better
        // pictures and larger files.
        const int crf = settings.quality < 0 ? 22 : settings.quality;
        av_dict_set(&options, "crf", std::to_string(crf).c_str(), 0);
        av_dict_set(&options, "preset", "veryfast", 0);
        // x264's macroblock-tree rate control reads memory it never wrote on
        // small pictures, so its output would change from run to run;
        // cameras' encoders work without it too.
        av_dict_set(&options, "mbtree", "0", 0);
    } else {
        m.codec->pix_fmt = m.fullRange ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
        // Here quality is a fixed quantiser, 4 when negative, and lower is again finer. FFmpeg
        // wants it in lambda units, hence the factor FF_QP2LAMBDA. addFrame copies the result to
        // each frame.
        const int q = settings.quality < 0 ? 4 : settings.quality;
        m.codec->flags |= AV_CODEC_FLAG_QSCALE;
        m.codec->global_quality = FF_QP2LAMBDA * q;
        if (settings.codec == VideoCodec::Mpeg4) m.codec->gop_size = settings.gop;
    }
    // Tells players how to read the luma; it must agree with the table built at the end of open,
    // or blacks and whites shift.
    m.codec->color_range = m.fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    r = avcodec_open2(m.codec, encoder, &options);
    // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed before the
    // result is tested, on both paths.
    av_dict_free(&options);
    if (r < 0) return m.fail(std::string("cannot start the ") + encoderName + " encoder", r);

    m.stream = avformat_new_stream(m.format, nullptr);
    if (!m.stream) return Status::failure(path + ": out of memory");
    m.stream->time_base = m.codec->time_base;
    m.stream->avg_frame_rate = rate;
    // Copied only once the encoder is open, because opening it produces the extra data the
    // container header needs.
    r = avcodec_parameters_from_context(m.stream->codecpar, m.codec);
    if (r < 0) return m.fail("cannot describe the stream", r);

    if (!(m.format->oformat->flags & AVFMT_NOFILE)) {
        r = avio_open(&m.format->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (r < 0) return m.fail("cannot create the file", r);
    }
    r = avformat_write_header(m.format, nullptr);
    if (r < 0) return m.fail("cannot write the file's header", r);
    // addFrame, addFrame16 and finish all refuse to run while this is false.
    m.headerWritten = true;

    m.frame->format = m.codec->pix_fmt;
    m.frame->width = width;
    m.frame->height = height;
    // The buffer size comes from the format, width and height set just above; 0 lets FFmpeg choose
    // the row alignment.
    r = av_frame_get_buffer(m.frame, 0);
    if (r < 0) return m.fail("out of memory", r);
    // Limited range maps 0 to 16, 128 to 126 and 255 to 235, with 127 added to round to nearest.
    // Full range leaves the values alone.
    for (int g = 0; g < 256; ++g) m.luma[g] = m.fullRange ? uint8_t(g) : uint8_t(16 + (g * 219 + 127) / 255);
    return Status::success();
}

// `grey` holds width x height bytes, rows packed without padding.
Status GreyVideoEncoder::addFrame(const uint8_t* grey) {
    if (!impl_ || !impl_->headerWritten) return Status::failure("the video file is not open");
    Impl& m = *impl_;
    if (m.codec->pix_fmt == AV_PIX_FMT_GRAY16LE) return Status::failure(m.path + ": the stream is 16-bit");
    // The encoder may still hold a reference to the last picture's buffers. This gives the frame
    // fresh ones in that case, so that a picture not yet coded is not overwritten.
    const int r = av_frame_make_writable(m.frame);
    if (r < 0) return m.fail("out of memory", r);
    // Every byte of the frame's buffers is set, padding included: x264's
    // assembly reads past the picture's edges, and padding left as it was
    // would make the output depend on whatever the memory held before.
    for (AVBufferRef* buffer : m.frame->buf)
        if (buffer) std::memset(buffer->data, 0, buffer->size);
    const int w = m.codec->width, h = m.codec->height;
    for (int y = 0; y < h; ++y) {
        // Rows in the frame are linesize bytes apart, which may be more than the width.
        uint8_t* row = m.frame->data[0] + y * m.frame->linesize[0];
        const uint8_t* src = grey + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) row[x] = m.luma[src[x]];
    }
    // The chroma planes have half the rows, rounded up. FFV1's grey format has no such planes, so
    // their pointers are null and are skipped.
    for (int p = 1; p < 3; ++p)  // colourless: neutral chroma
        if (m.frame->data[p])
            std::memset(m.frame->data[p], 128, size_t(m.frame->linesize[p]) * size_t((h + 1) / 2));
    m.frame->pts = m.next++;
    // A fixed quantiser is read from each frame, not from the codec's
    // settings; a frame without one is coded at the finest.
    if (m.codec->flags & AV_CODEC_FLAG_QSCALE) m.frame->quality = m.codec->global_quality;
    return m.encode(m.frame);
}

// Takes width x height packed samples and stores them unchanged, without the luma table. Only a
// stream opened with depth 16 accepts them.
Status GreyVideoEncoder::addFrame16(const uint16_t* samples) {
    if (!impl_ || !impl_->headerWritten) return Status::failure("the video file is not open");
    Impl& m = *impl_;
    if (m.codec->pix_fmt != AV_PIX_FMT_GRAY16LE) return Status::failure(m.path + ": the stream is 8-bit");
    const int r = av_frame_make_writable(m.frame);
    if (r < 0) return m.fail("out of memory", r);
    const int w = m.codec->width, h = m.codec->height;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = m.frame->data[0] + y * m.frame->linesize[0];
        const uint16_t* src = samples + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            // Splitting by value gives the same file on any host: 0x1234 is stored as 34 12.
            row[2 * x] = uint8_t(src[x] & 0xff);  // little-endian samples
            row[2 * x + 1] = uint8_t(src[x] >> 8);
        }
    }
    m.frame->pts = m.next++;
    return m.encode(m.frame);
}

Status GreyVideoEncoder::finish() {
    if (!impl_ || !impl_->headerWritten) return Status::failure("the video file is not open");
    Impl& m = *impl_;
    // The null picture flushes the encoder. Frames it held back must be written before the
    // trailer, or the end of the video would be lost.
    if (Status s = m.encode(nullptr); !s) return s;
    const int r = av_write_trailer(m.format);
    if (r < 0) return m.fail("cannot complete the file", r);
    // From here on another finish or addFrame is refused, even if closing the file fails.
    m.headerWritten = false;
    if (m.format->pb) {
        // Closing writes out what is still buffered, so an error can first show up here.
        const int closed = avio_closep(&m.format->pb);
        if (closed < 0) return m.fail("cannot close the file", closed);
    }
    return Status::success();
}

}  // namespace halvex
