#include "video/ffmpeg_frame_source.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>
#include <utility>

#include "video/avi_chunk_count.h"
#include "video/ffmpeg_error.h"
#include "video/file_extension.h"
#include "video/source_particulars.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace halvex {

namespace {

// Pictures beyond this are refused: a damaged header must not make us
// allocate gigabytes for one frame.
constexpr int kMaxSide = 16384;
// A jump forward of at most this many frames decodes through them rather than
// seeking (a seek lands on a key frame and decodes forward anyway).
constexpr int64_t kDecodeThrough = 16;
// Damaged packets and frames remembered; in a file damaged past this, the
// pictures of further damaged packets are handed out as FFmpeg makes them.
constexpr size_t kMaxDamaged = 4096;

int64_t timestampOf(const AVPacket& p) { return p.pts != AV_NOPTS_VALUE ? p.pts : p.dts; }

// Formats whose first plane already is the full-range grey picture.
bool firstPlaneIsGrey(const AVFrame& f) {
    const auto format = AVPixelFormat(f.format);
    if (format == AV_PIX_FMT_GRAY8) return true;
    if (format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P ||
        format == AV_PIX_FMT_YUVJ440P || format == AV_PIX_FMT_YUVJ411P)
        return true;
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    const bool planarYuv = d && (d->flags & AV_PIX_FMT_FLAG_PLANAR) && !(d->flags & AV_PIX_FMT_FLAG_RGB) &&
                           d->nb_components >= 3 && d->comp[0].depth == 8 && d->comp[0].plane == 0 &&
                           d->comp[0].step == 1;
    return planarYuv && f.color_range == AVCOL_RANGE_JPEG;
}

// The 16-bit grey format that holds `bits`-bit luma as its own levels, 0
// to 2^bits - 1 (FFmpeg's scaler converts straight into it); none for 8 bits
// or fewer. Depths without such a format go onto the 16-bit range.
int levelsFormatFor(int bits) {
    if (bits <= 8) return AV_PIX_FMT_NONE;
    for (const auto& [depth, format] : {std::pair{9, AV_PIX_FMT_GRAY9}, std::pair{10, AV_PIX_FMT_GRAY10},
                                        std::pair{12, AV_PIX_FMT_GRAY12}, std::pair{14, AV_PIX_FMT_GRAY14}})
        if (bits == depth && sws_isSupportedOutput(format)) return format;
    return AV_PIX_FMT_GRAY16;
}

std::string kindOf(const AVFormatContext& format, const std::string& path) {
    std::string ext = lowerExtension(path);
    for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (!ext.empty() && ext.size() <= 5) return ext;
    return format.iformat && format.iformat->name ? format.iformat->name : "video";
}

}  // namespace

std::unique_ptr<FfmpegFrameSource> FfmpegFrameSource::open(const std::string& path, Status& status) {
    std::unique_ptr<FfmpegFrameSource> source(new FfmpegFrameSource());
    status = source->openFile(path);
    if (!status.ok()) return nullptr;
    return source;
}

Status FfmpegFrameSource::openFile(const std::string& path) {
    // FFmpeg's own chatter stays off the terminal; failures come back as
    // values with their reasons.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    path_ = path;
    AVFormatContext* raw = nullptr;
    int r = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    if (r < 0) return Status::failure("could not open " + path + " (" + ffmpegError("open", r) + ")");
    format_.reset(raw);
    r = avformat_find_stream_info(format_.get(), nullptr);
    if (r < 0)
        return Status::failure(path + " is not a video file FFmpeg can read (" + ffmpegError("probe", r) +
                               ")");

    const AVCodec* decoder = nullptr;
    stream_ = av_find_best_stream(format_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream_ < 0 || !decoder) return Status::failure(path + " holds no video stream that can be decoded");
    const AVStream* stream = format_->streams[stream_];
    const AVCodecParameters* par = stream->codecpar;
    if (par->width <= 0 || par->height <= 0 || par->width > kMaxSide || par->height > kMaxSide)
        return Status::failure(path + ": unusable picture size " + std::to_string(par->width) + " x " +
                               std::to_string(par->height));

    codec_.reset(avcodec_alloc_context3(decoder));
    if (!codec_) return Status::failure("out of memory opening " + path);
    r = avcodec_parameters_to_context(codec_.get(), par);
    if (r < 0) return Status::failure(path + ": " + ffmpegError("decoder parameters", r));
    codec_->thread_count = 0;  // as many as the machine has
    codec_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    r = avcodec_open2(codec_.get(), decoder, nullptr);
    if (r < 0) return Status::failure(path + ": " + ffmpegError("open decoder", r));
    frame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!frame_ || !packet_) return Status::failure("out of memory opening " + path);

    info_.width = par->width;
    info_.height = par->height;
    info_.kind = kindOf(*format_, path);
    if (const AVCodecDescriptor* d = avcodec_descriptor_get(par->codec_id))
        info_.lossless = (d->props & AV_CODEC_PROP_LOSSLESS) != 0 && (d->props & AV_CODEC_PROP_LOSSY) == 0;
    aviIndex_ = format_->iformat && format_->iformat->name && std::string(format_->iformat->name) == "avi";
    if (aviIndex_) {
        std::ifstream in(path, std::ios::binary);
        indexedChunks_ = countIndexedChunks(in, stream_).value_or(0);
    }
    AVRational rate = stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0 && av_q2d(rate) < 100000.0) {
        info_.fps = av_q2d(rate);
        info_.fpsKnown = true;
    } else {
        info_.fps = 1.0;
        info_.fpsKnown = false;
    }
    // Containers that count time in frames (AVI) number frames by their
    // time stamps, so that dropped frames keep their places.
    startPts_ = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    framePts_ = codec_->has_b_frames == 0 && rate.num > 0 && rate.den > 0 &&
                av_cmp_q(av_mul_q(stream->time_base, rate), AVRational{1, 1}) == 0;
    info_.frameCount = stream->nb_frames > 0 ? stream->nb_frames : countPackets();
    if (info_.frameCount <= 0) return Status::failure(path + " holds no video frames");

    // The first frame must decode, or the file is of no use.
    cv::Mat first;
    const Status firstRead = readGrey(0, first);
    if (!firstRead.ok()) return Status::failure(path + ": the first frame does not decode");
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(frame_->format));
    if (d && d->nb_components >= 1) levelsFormat_ = levelsFormatFor(d->comp[0].depth);
    return Status::success();
}

void FfmpegFrameSource::overrideFps(double fps) { overrideRate(info_, fps); }

int64_t FfmpegFrameSource::countPackets() {
    int64_t count = 0;
    while (av_read_frame(format_.get(), packet_.get()) >= 0) {
        if (packet_->stream_index == stream_) ++count;
        av_packet_unref(packet_.get());
    }
    if (!rewind()) return 0;
    return count;
}

bool FfmpegFrameSource::rewind() {
    const AVStream* stream = format_->streams[stream_];
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    int r = av_seek_frame(format_.get(), stream_, start, AVSEEK_FLAG_BACKWARD);
    if (r < 0) r = avformat_seek_file(format_.get(), stream_, INT64_MIN, start, start, 0);
    if (r < 0) r = av_seek_frame(format_.get(), -1, 0, AVSEEK_FLAG_BYTE);
    if (codec_) avcodec_flush_buffers(codec_.get());
    draining_ = false;
    pending_ = false;
    haveLast_ = false;
    next_ = 0;
    return r >= 0;
}

bool FfmpegFrameSource::buildIndex() {
    if (indexed_) return !index_.empty();
    indexed_ = true;
    if (!rewind()) return false;
    std::vector<IndexEntry> entries;
    while (av_read_frame(format_.get(), packet_.get()) >= 0) {
        if (packet_->stream_index == stream_) {
            const int64_t ts = timestampOf(*packet_);
            if (ts == AV_NOPTS_VALUE) {
                av_packet_unref(packet_.get());
                rewind();
                return false;  // no time stamps: jumps decode from the start
            }
            entries.push_back(
                {ts, packet_->dts, (packet_->flags & AV_PKT_FLAG_KEY) != 0, packet_->size == 0});
        }
        av_packet_unref(packet_.get());
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const IndexEntry& a, const IndexEntry& b) { return a.pts < b.pts; });
    index_ = std::move(entries);
    rewind();
    return !index_.empty();
}

bool FfmpegFrameSource::decodeNext(int64_t& pts) {
    for (;;) {
        const int r = avcodec_receive_frame(codec_.get(), frame_.get());
        if (r == 0) {
            pts =
                frame_->best_effort_timestamp != AV_NOPTS_VALUE ? frame_->best_effort_timestamp : frame_->pts;
            return true;
        }
        if (r != AVERROR(EAGAIN) || draining_) {
            // The end of the pictures, or an error in decoding one (after
            // which the next may decode).
            streamEnded_ = r == AVERROR_EOF;
            return false;
        }
        // Feed the next packet of the stream; an empty one stands for a
        // dropped frame and is never sent (an empty packet would drain the
        // decoder).
        for (;;) {
            const int read = av_read_frame(format_.get(), packet_.get());
            if (read < 0) {
                avcodec_send_packet(codec_.get(), nullptr);
                draining_ = true;
                break;
            }
            if (packet_->stream_index != stream_) {
                av_packet_unref(packet_.get());
                continue;
            }
            const int64_t ts = timestampOf(*packet_);
            if (framePts_ && ts != AV_NOPTS_VALUE) lastChunkAt_ = std::max(lastChunkAt_, ts - startPts_);
            // A damaged packet is still decoded (the pictures after it may
            // need it), but its picture is never handed out.
            if ((packet_->flags & AV_PKT_FLAG_CORRUPT) && ts != AV_NOPTS_VALUE) {
                addSorted(damagedPts_, ts);
                if (const int64_t at = positionOf(ts); at >= 0) addSorted(damaged_, at);
            }
            // Empty packets stand for dropped frames; they are never sent
            // (an empty packet would drain the decoder), and the frames'
            // time stamps place the pictures around them.
            const int sent = packet_->size == 0 ? -1 : avcodec_send_packet(codec_.get(), packet_.get());
            av_packet_unref(packet_.get());
            if (sent >= 0) break;
            continue;
        }
    }
}

void FfmpegFrameSource::convert(const AVFrame& f, cv::Mat& out, int to, int flags) {
    sws_.reset(sws_getCachedContext(sws_.release(), f.width, f.height, AVPixelFormat(f.format), info_.width,
                                    info_.height, AVPixelFormat(to), flags, nullptr, nullptr, nullptr));
    if (!sws_) {
        out.setTo(0);
        return;
    }
    uint8_t* dst[4] = {out.data, nullptr, nullptr, nullptr};
    int dstStride[4] = {int(out.step[0]), 0, 0, 0};
    sws_scale(sws_.get(), f.data, f.linesize, 0, f.height, dst, dstStride);
}

void FfmpegFrameSource::toGrey(const AVFrame& f, cv::Mat& grey) {
    grey.create(info_.height, info_.width, CV_8UC1);
    if (f.width != info_.width || f.height != info_.height) {
        // A stream whose size changes midway: scale to the first frame's size.
        convert(f, grey, AV_PIX_FMT_GRAY8, SWS_BICUBIC);
    } else if (firstPlaneIsGrey(f)) {
        for (int y = 0; y < info_.height; ++y)
            std::memcpy(grey.ptr(y), f.data[0] + std::ptrdiff_t(y) * f.linesize[0], size_t(info_.width));
    } else {
        convert(f, grey, AV_PIX_FMT_GRAY8, SWS_POINT);
    }
}

void FfmpegFrameSource::toLevels(const AVFrame& f, cv::Mat& levels) {
    levels.create(info_.height, info_.width, CV_16UC1);
    const bool sameSize = f.width == info_.width && f.height == info_.height;
    convert(f, levels, levelsFormat_, sameSize ? SWS_POINT : SWS_BICUBIC);
}

int64_t FfmpegFrameSource::positionOf(int64_t pts) const {
    if (pts == AV_NOPTS_VALUE || countOnly_) return -1;
    if (framePts_) return pts - startPts_;
    if (!useIndex()) return -1;
    auto it = std::lower_bound(index_.begin(), index_.end(), pts,
                               [](const IndexEntry& e, int64_t t) { return e.pts < t; });
    if (it == index_.end() || it->pts != pts) return -1;
    return int64_t(it - index_.begin());
}

Status FfmpegFrameSource::seekTo(int64_t index) {
    pending_ = false;
    haveLast_ = false;
    int64_t target = AV_NOPTS_VALUE;
    if (countOnly_) {
        // counted from the start below
    } else if (framePts_) {
        target = startPts_ + index;
    } else if (buildIndex() && index < int64_t(index_.size())) {
        // The last key frame at or before the wanted one, in presentation order.
        int64_t key = index;
        while (key > 0 && !index_[size_t(key)].key) --key;
        const IndexEntry& k = index_[size_t(key)];
        target = k.dts != AV_NOPTS_VALUE ? std::min(k.dts, k.pts) : k.pts;
    }
    if (target != AV_NOPTS_VALUE &&
        av_seek_frame(format_.get(), stream_, target, AVSEEK_FLAG_BACKWARD) >= 0) {
        avcodec_flush_buffers(codec_.get());
        draining_ = false;
        next_ = -1;  // known from the first picture's time stamp
        return Status::success();
    }
    // No usable time stamps: start over and count forward.
    if (!rewind()) return Status::failure(path_ + ": cannot go back to the first frame");
    return Status::success();
}

Status FfmpegFrameSource::readGrey(int64_t index, cv::Mat& grey) { return read(index, grey, false); }

Status FfmpegFrameSource::readLevels(int64_t index, cv::Mat& picture) {
    return read(index, picture, levelsFormat_ != AV_PIX_FMT_NONE);
}

Status FfmpegFrameSource::read(int64_t index, cv::Mat& grey, bool levels) {
    if (index < 0 || index >= info_.frameCount)
        return Status::failure("frame " + std::to_string(index) + " is outside " + path_);
    if (isDamaged(index)) return damagedFrame(index);
    // Past the pictures the file holds: no need to look again.
    if (picturesEnd_ >= 0 && index >= picturesEnd_ && index >= repeatsUpTo()) return undecodable(index);
    // The picture kept for dropped frames is of the kind asked for last;
    // asked for the other kind, the frame is decoded again.
    const bool onTheWay = next_ >= 0 && index >= next_ && index - next_ <= kDecodeThrough &&
                          (!haveLast_ || lastLevels_ == levels);
    if (!onTheWay) {
        const Status s = seekTo(index);
        if (!s.ok()) return s;
    }
    for (;;) {
        if (!pending_) {
            int64_t pts = AV_NOPTS_VALUE;
            if (!decodeNext(pts)) {
                // An AVI counts dropped frames at its end in its index: they
                // repeat the last picture. Anywhere else the file ends early
                // (a cut recording), and the missing frames are failures.
                if (isDamaged(index)) return damagedFrame(index);
                if (haveLast_ && next_ >= 0 && index < repeatsUpTo()) {
                    next_ = index + 1;
                    last_.copyTo(grey);
                    return Status::success();
                }
                if (streamEnded_ && next_ >= 0) picturesEnd_ = std::max(picturesEnd_, next_);
                return undecodable(index);
            }
            const int64_t at = positionOf(pts);
            pendingAt_ = at >= 0 ? at : std::max<int64_t>(next_, 0);
            // Damaged: made from a damaged packet, or said so by the decoder.
            pendingDamaged_ = std::binary_search(damagedPts_.begin(), damagedPts_.end(), pts) ||
                              (frame_->flags & AV_FRAME_FLAG_CORRUPT) != 0 || frame_->decode_error_flags != 0;
            pending_ = true;
        }
        if (next_ < 0) {
            // Just after a seek: the first picture tells where we stand. A
            // stream whose time stamps do not place its pictures (reordered
            // frames without presentation times) is read by counting from
            // its start from now on.
            if (pendingAt_ > index) {
                if (countOnly_) return undecodable(index);
                countOnly_ = true;
                if (!rewind()) return undecodable(index);
                continue;
            }
            next_ = pendingAt_;
        }
        // Frames before the first picture there is repeat that picture.
        if (!haveLast_ && pendingAt_ > next_) pendingAt_ = std::min(next_ > 0 ? next_ : int64_t(0), index);
        if (pendingAt_ < next_) {  // a picture before the one we stand at
            pending_ = false;
            continue;
        }
        if (pendingAt_ > next_ && haveLast_) {
            // A frame with no picture of its own (a dropped frame) repeats
            // the one before it.
            if (next_++ == index) {
                if (isDamaged(index)) return damagedFrame(index);
                last_.copyTo(grey);
                return Status::success();
            }
            continue;
        }
        if (pendingAt_ > index) return undecodable(index);
        if (pendingDamaged_ || isDamaged(pendingAt_)) {
            addSorted(damaged_, pendingAt_);
            pending_ = false;
            next_ = pendingAt_ + 1;
            if (pendingAt_ == index) return damagedFrame(index);
            continue;
        }
        if (levels)
            toLevels(*frame_, last_);
        else
            toGrey(*frame_, last_);
        lastLevels_ = levels;
        haveLast_ = true;
        pending_ = false;
        next_ = pendingAt_ + 1;
        if (pendingAt_ == index) {
            last_.copyTo(grey);
            return Status::success();
        }
    }
}

void FfmpegFrameSource::addSorted(std::vector<int64_t>& list, int64_t value) {
    if (list.size() >= kMaxDamaged) return;
    const auto it = std::lower_bound(list.begin(), list.end(), value);
    if (it == list.end() || *it != value) list.insert(it, value);
}

int64_t FfmpegFrameSource::repeatsUpTo() const {
    if (!aviIndex_ || !(framePts_ || useIndex())) return 0;
    return std::max(indexedChunks_, framePts_ ? lastChunkAt_ + 1 : int64_t(index_.size()));
}

bool FfmpegFrameSource::isDamaged(int64_t frame) const {
    return std::binary_search(damaged_.begin(), damaged_.end(), frame);
}

Status FfmpegFrameSource::undecodable(int64_t frame) const {
    return Status::failure(path_ + ": frame " + std::to_string(frame) + " could not be decoded");
}

Status FfmpegFrameSource::damagedFrame(int64_t frame) const {
    return Status::failure(path_ + ": frame " + std::to_string(frame) +
                           " is damaged in the file (cut short or corrupt) and cannot be decoded");
}

std::string FfmpegFrameSource::particulars() const { return sourceParticulars(path_, info_); }

}  // namespace halvex
