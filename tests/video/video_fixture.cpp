/*
 * Builds the inputs the video tests feed to the code under test: files in a temporary folder, DIBs
 * laid out byte by byte, evenly filled frames and short compressed streams. Broken scratch-folder
 * set-up aborts the process, while an encoder that is missing or will not open gives back an empty
 * result for the caller to check. The encoder path opens one codec context, refills one frame for
 * each picture, collects packets after each send and flushes at the end.
 */
#include "tests/video/video_fixture.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "video/ffmpeg_handles.h"

namespace halvex::test {

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "halvex-video-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so pattern holds the real folder name only
    // after this call.
    if (!mkdtemp(pattern.data())) std::abort();
    dir_ = pattern;
}

ScratchDir::~ScratchDir() {
    // The error_code overload reports failure without throwing; a filesystem exception leaving a
    // destructor would terminate the test program.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::string ScratchDir::write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const std::string p = path(name);
    // A fresh file: rewriting one in place makes ext4 flush it to disk on close.
    std::filesystem::remove(p);
    if (!writeBytes(p, bytes)) std::abort();
    return p;
}

std::vector<uint8_t> makeDib(int32_t width, int32_t height, uint16_t bitCount, uint32_t clrUsed,
                             const std::vector<uint32_t>& table, const std::vector<uint8_t>& pixels) {
    // Zero filling leaves every header field not set below at 0. With 256 table entries the pixels
    // start at 40 + 4 * 256 = 1064.
    std::vector<uint8_t> d(40 + 4 * table.size() + pixels.size(), 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(d.data() + at, &v, 4); };
    put32(0, 40);
    put32(4, uint32_t(width));
    // A negative height keeps its two's complement bits here, so the sign survives into the
    // header.
    put32(8, uint32_t(height));
    d[12] = 1;
    std::memcpy(d.data() + 14, &bitCount, 2);
    put32(32, clrUsed);
    for (size_t i = 0; i < table.size(); ++i) put32(40 + 4 * i, table[i]);
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!pixels.empty()) std::memcpy(d.data() + 40 + 4 * table.size(), pixels.data(), pixels.size());
    return d;
}

std::vector<uint8_t> filledFrame(const AviFormat& f, uint8_t value) {
    // Widened before the sign change, because the lowest int32_t has no positive counterpart in 32
    // bits. A height of -480 gives 480 rows.
    const size_t rows = size_t(f.height < 0 ? -int64_t(f.height) : f.height);
    return std::vector<uint8_t>(dibRowBytes(f.width, f.bitCount) * rows, value);
}

Encoded encodeGrey(const char* codecName, int width, int height, int frames, int gop,
                   int (*luma)(int frame, int row)) {
    Encoded out;
    const AVCodec* codec = avcodec_find_encoder_by_name(codecName);
    if (!codec) return out;
    const bool jpeg = std::strcmp(codecName, "mjpeg") == 0;
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    ctx->width = width;
    ctx->height = height;
    ctx->pix_fmt = jpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    ctx->time_base = {1, 25};
    // Makes the encoder take its quantiser from frame->quality, set for each picture below,
    // instead of aiming at a bit rate.
    ctx->flags |= AV_CODEC_FLAG_QSCALE;
    if (!jpeg) {
        ctx->gop_size = gop;
        ctx->max_b_frames = 2;
        ctx->flags |= AV_CODEC_FLAG_CLOSED_GOP;
    }
    AVDictionary* options = nullptr;
    if (!jpeg) av_dict_set(&options, "sc_threshold", "1000000000", 0);  // closed groups need it off
    const int opened = avcodec_open2(ctx.get(), codec, &options);
    // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed on success
    // and failure alike.
    av_dict_free(&options);
    if (opened < 0) return out;
    FramePtr frame(av_frame_alloc());
    frame->format = ctx->pix_fmt;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return out;
    PacketPtr packet(av_packet_alloc());
    auto drain = [&] {
        // The loop ends when the encoder wants more input as well as when it is fully flushed, so
        // one send may yield no packet or several.
        while (avcodec_receive_packet(ctx.get(), packet.get()) == 0) {
            out.packets.emplace_back(packet->data, packet->data + packet->size);
            out.keyFrames.push_back(packet->flags & AV_PKT_FLAG_KEY);
            av_packet_unref(packet.get());
        }
    };
    for (int k = 0; k < frames; ++k) {
        // The encoder may still hold a reference to the last picture, for instance while B-frames
        // wait; this gives the frame its own buffer before it is overwritten.
        av_frame_make_writable(frame.get());
        for (int y = 0; y < height; ++y)
            std::memset(frame->data[0] + y * frame->linesize[0], luma(k, y), width);
        // 4:2:0 chroma planes have half the size, rounded up: a width of 5 needs 3 chroma bytes in
        // a row.
        for (int p = 1; p < 3; ++p) {
            for (int y = 0; y < (height + 1) / 2; ++y)
                std::memset(frame->data[p] + y * frame->linesize[p], 128, (width + 1) / 2);
        }
        frame->pts = k;
        frame->quality = FF_QP2LAMBDA * 2;
        avcodec_send_frame(ctx.get(), frame.get());
        drain();
    }
    // A null frame starts the flush; without it the pictures delayed for B-frames would never come
    // out.
    avcodec_send_frame(ctx.get(), nullptr);
    drain();
    return out;
}

}  // namespace halvex::test
