/*
 * Turns clip options into a clip on disk and a CSV of the true positions. One sink is chosen from
 * the target's name, codec and depth, and for the file kinds it is opened before the first frame
 * is made. The loop then hands the sink the clip and a frame number, and the sink asks the clip
 * for the picture in the depth it stores. The same clip object gives the truth rows for that frame
 * straight afterwards, so pictures and rows come from one simulation. The first failing Status
 * ends the run.
 */
#include "tools/realistic_clip_writer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "tools/avi_writer.h"
#include "tools/image_folder_writer.h"
#include "tools/tiff_stack_writer.h"
#include "video/file_extension.h"

extern "C" {
#include <libavutil/rational.h>
}

namespace halvex {
namespace {

// Where the frames go, one picture at a time.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual Status add(RealisticClip& clip, uint32_t frame) = 0;
    virtual Status finish() = 0;
};

// Uncompressed AVI, 8-bit with a grey colour table, rows bottom first.
class RawAviSink : public FrameSink {
public:
    RawAviSink(const std::string& path, const RealisticClip& clip)
        : path_(path),
          out_(path, std::ios::binary | std::ios::trunc),
          width_(clip.width()),
          height_(clip.height()) {
        AviFormat f;
        f.width = width_;
        f.height = height_;
        f.bitCount = 8;
        f.palette = greyPalette();
        // AVI keeps the frame rate as a fraction. av_d2q finds one with terms up to 100000, so
        // 29.97 becomes 2997/100 and 25 becomes 25/1.
        const AVRational rate = av_d2q(clip.options().fps, 100000);
        f.rate = uint32_t(rate.num);
        f.scale = uint32_t(rate.den);
        // The writer exists only when the file could be opened. add and finish use it without a
        // test, so the caller must ask opened() first.
        if (out_) writer_ = std::make_unique<AviWriter>(out_, f, clip.options().frames);
        grey_.resize(size_t(width_) * size_t(height_));
        // Stored rows are padded to a multiple of four bytes: a width of 638 takes 640. add copies
        // only the picture bytes, so the padding keeps the zeros set here.
        rows_.assign(dibRowBytes(width_, 8) * size_t(height_), 0);
    }
    bool opened() const { return bool(writer_); }
    Status add(RealisticClip& clip, uint32_t frame) override {
        clip.render(frame, grey_.data());
        const size_t stride = dibRowBytes(width_, 8);
        // Stored row r is picture row height - 1 - r; with 480 rows, stored row 0 is picture row
        // 479.
        for (int r = 0; r < height_; ++r)
            std::copy_n(grey_.data() + size_t(height_ - 1 - r) * size_t(width_), width_,
                        rows_.data() + size_t(r) * stride);
        writer_->addFrame(rows_);
        return out_ ? Status::success() : Status::failure("cannot write " + path_);
    }
    Status finish() override {
        writer_->finish();
        // Flushing pushes buffered bytes out now, so a full disk shows in the stream state instead
        // of going unreported when the stream is destroyed.
        out_.flush();
        return out_ ? Status::success() : Status::failure("cannot write " + path_);
    }

private:
    std::string path_;
    // Declared before writer_, so the stream is built first and destroyed last; the writer is
    // constructed on it.
    std::ofstream out_;
    int width_, height_;
    std::unique_ptr<AviWriter> writer_;
    std::vector<uint8_t> grey_, rows_;
};

// Feeds frames to the video encoder. The encoder is public because the base class has no open:
// writeRealisticClip must open it, with the same depth as bits_, before the first add.
class EncodedSink : public FrameSink {
public:
    EncodedSink(const RealisticClip& clip, int bits)
        : bits_(bits), samples_(size_t(clip.width()) * size_t(clip.height())) {}
    GreyVideoEncoder encoder;
    Status add(RealisticClip& clip, uint32_t frame) override {
        if (bits_ == 16) {
            clip.render16(frame, samples_.data());
            return encoder.addFrame16(samples_.data());
        }
        // An 8-bit picture fills the first half of the buffer: 307200 of 614400 bytes at 640 x
        // 480.
        clip.render(frame, reinterpret_cast<uint8_t*>(samples_.data()));
        return encoder.addFrame(reinterpret_cast<const uint8_t*>(samples_.data()));
    }
    Status finish() override { return encoder.finish(); }

private:
    int bits_;
    std::vector<uint16_t> samples_;  // wide enough for either depth
};

// Multi-page TIFF; 16-bit pages carry the picture on a camera's range.
class TiffSink : public FrameSink {
public:
    TiffSink(const RealisticClip& clip, int bits)
        : bits_(bits), samples_(size_t(clip.width()) * size_t(clip.height())) {}
    TiffStackWriter writer;
    Status add(RealisticClip& clip, uint32_t frame) override {
        if (bits_ == 16) {
            clip.render16(frame, samples_.data());
            return writer.addPage(samples_.data());
        }
        clip.render(frame, reinterpret_cast<uint8_t*>(samples_.data()));
        // addPage takes an untyped pointer and works out the row length from the depth given to
        // open, so that depth and bits_ must agree.
        return writer.addPage(samples_.data());
    }
    Status finish() override { return writer.finish(); }

private:
    int bits_;
    std::vector<uint16_t> samples_;  // wide enough for either depth
};

class FolderSink : public FrameSink {
public:
    explicit FolderSink(int bits) : bits_(bits) {}
    ImageFolderWriter writer;
    Status add(RealisticClip& clip, uint32_t frame) override {
        if (bits_ == 16) {
            // A matrix allocated here has no gaps between its rows, so render16 can fill it as one
            // packed block from the first row's pointer.
            cv::Mat picture(clip.height(), clip.width(), CV_16UC1);
            clip.render16(frame, picture.ptr<uint16_t>());
            return writer.add(frame, picture);
        }
        return writer.add(frame, clip.renderMat(frame));
    }
    Status finish() override { return Status::success(); }

private:
    int bits_;
};

}  // namespace

// The extension is compared in lower case and without its dot. Names not listed get H.264; for
// folders and TIFF stacks the result is not used.
VideoCodec defaultCodecFor(const std::string& path) {
    const std::string ext = lowerExtension(path);
    if (ext == "avi") return VideoCodec::Raw;
    if (ext == "mkv" || ext == "webm") return VideoCodec::Mpeg4;
    return VideoCodec::H264;
}

Status writeRealisticClip(const RealisticOptions& options, const ClipOutputSettings& output,
                          const std::string& clipPath, const std::string& truthPath) {
    // This must come before the clip is built, as the RealisticClip constructor relies on options
    // that pass the check.
    if (const std::string why = checkRealisticOptions(options); !why.empty()) return Status::failure(why);
    RealisticClip clip(options);
    const VideoCodec codec = output.codecGiven ? output.encoder.codec : defaultCodecFor(clipPath);

    std::unique_ptr<FrameSink> sink;
    const std::string ext = lowerExtension(clipPath);
    if (output.depth != 8 && output.depth != 16) return Status::failure("the depth must be 8 or 16 bits");
    // The folder test comes before the TIFF test, so a pattern such as f_%04d.tif gives numbered
    // pictures and not one stack.
    if (isImageFolderTarget(clipPath)) {
        auto folder = std::make_unique<FolderSink>(output.depth);
        if (Status s = folder->writer.open(clipPath, output.depth); !s) return s;
        sink = std::move(folder);
    } else if (ext == "tif" || ext == "tiff") {
        auto stack = std::make_unique<TiffSink>(clip, output.depth);
        if (Status s =
                stack->writer.open(clipPath, clip.width(), clip.height(), output.depth, options.frames);
            !s)
            return s;
        sink = std::move(stack);
    } else if (codec == VideoCodec::Raw) {
        // Reached with another extension when raw frames were asked for by codec, for example with
        // an .mp4 name.
        if (ext != "avi") return Status::failure("uncompressed frames go to an .avi file only");
        if (output.depth != 8) return Status::failure("an uncompressed AVI clip is 8-bit grey");
        auto raw = std::make_unique<RawAviSink>(clipPath, clip);
        if (!raw->opened()) return Status::failure("cannot write " + clipPath);
        sink = std::move(raw);
    } else {
        if (output.depth != 8 && codec != VideoCodec::Ffv1)
            return Status::failure("compressed video is 8-bit grey, but for FFV1");
        auto encoded = std::make_unique<EncodedSink>(clip, output.depth);
        // The copy lets the codec chosen above and the clip's depth replace whatever the caller's
        // encoder settings hold for them.
        EncoderSettings settings = output.encoder;
        settings.codec = codec;
        settings.depth = output.depth;
        if (Status s = encoded->encoder.open(clipPath, clip.width(), clip.height(), options.fps, settings);
            !s)
            return s;
        sink = std::move(encoded);
    }

    std::ofstream csv(truthPath, std::ios::trunc);
    if (!csv) return Status::failure("cannot write " + truthPath);
    csv << "frame,particle,x,y\n";
    char line[96];
    for (uint32_t k = 0; k < options.frames; ++k) {
        if (Status s = sink->add(clip, k); !s) return s;
        for (const TruthPoint& t : clip.truth(k)) {
            // Gives rows such as "12,7,103.2500,88.0625". The size limit makes an overlong line
            // get cut instead of overrunning the buffer.
            std::snprintf(line, sizeof line, "%u,%u,%.4f,%.4f\n", t.frame, t.particle, t.x, t.y);
            csv << line;
        }
    }
    if (Status s = sink->finish(); !s) return s;
    // A failed write leaves the stream in a failed state, so this one check covers all the rows
    // written in the loop.
    if (!csv.flush()) return Status::failure("cannot write " + truthPath);
    return Status::success();
}

}  // namespace halvex
