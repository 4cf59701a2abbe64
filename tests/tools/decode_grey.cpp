/*
 * Opens the file with libavformat, feeds the packets of its best video stream to a libavcodec
 * decoder and stores each decoded frame in a cv::Mat of its own. A failure during set-up returns
 * the list while it is still empty. The packet loop and the final flush share one lambda that
 * empties the decoder.
 */
#include "tests/tools/decode_grey.h"

#include "video/ffmpeg_handles.h"

namespace halvex::test {

std::vector<cv::Mat> decodeGrey(const std::string& path) {
    std::vector<cv::Mat> frames;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return frames;
    FormatContextPtr format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) return frames;
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return frames;
    const AVCodecParameters* par = format->streams[index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) return frames;
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (avcodec_parameters_to_context(ctx.get(), par) < 0 || avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return frames;
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    SwsContextPtr sws;
    auto drain = [&] {
        while (avcodec_receive_frame(ctx.get(), frame.get()) == 0) {
            cv::Mat grey(frame->height, frame->width, CV_8UC1);
            if (frame->format == AV_PIX_FMT_PAL8) {
                // Grey colour tables map exactly; the scaler's palette path rounds.
                const uint32_t* table = reinterpret_cast<const uint32_t*>(frame->data[1]);
                // A palette entry packs four 8-bit values, and in a grey one red, green and blue
                // are equal, so the low byte is the grey: 0xFF646464 gives 100.
                for (int y = 0; y < frame->height; ++y)
                    for (int x = 0; x < frame->width; ++x)
                        grey.at<uint8_t>(y, x) =
                            uint8_t(table[frame->data[0][y * frame->linesize[0] + x]] & 0xFF);
                frames.push_back(grey);
                av_frame_unref(frame.get());
                continue;
            }
            // The scaler may free the context it is given and return another, so ownership is
            // released first and the result taken back.
            sws.reset(sws_getCachedContext(sws.release(), frame->width, frame->height,
                                           AVPixelFormat(frame->format), frame->width, frame->height,
                                           AV_PIX_FMT_GRAY8, SWS_POINT, nullptr, nullptr, nullptr));
            uint8_t* dst[1] = {grey.data};
            const int stride[1] = {int(grey.step)};
            sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, dst, stride);
            frames.push_back(grey);
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) avcodec_send_packet(ctx.get(), packet.get());
        av_packet_unref(packet.get());
        // One packet may yield no frame or several; emptying the decoder each time keeps it ready
        // to accept the next packet.
        drain();
    }
    // A null packet starts the flush, which brings out frames the decoder still holds back for
    // reordering.
    avcodec_send_packet(ctx.get(), nullptr);
    drain();
    return frames;
}

}  // namespace halvex::test
