#include "video/avi_file_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <new>
#include <vector>

#include "video/avi_frame_reader.h"
#include "video/avi_headers.h"

namespace halvex {

struct AviFileSource::Impl {
    AviFrameReader reader;
    std::vector<uint8_t> first;    // frame 0, kept for its colour table
    std::vector<uint8_t> current;  // the frame fetched last; storage reused
    std::vector<uint8_t> formatBlock;
    bool open = false;
    bool firstValid = false;
    bool currentValid = false;
    // Picture whose pixels `current` holds, so that asking again for the
    // same frame (a paused file), or for the frame of an empty chunk after
    // the one before it, decodes nothing.
    int64_t currentPicture = -1;
    std::string detail;
};

namespace {

std::string format(const char* pattern, const std::string& path) {
    const int n = std::snprintf(nullptr, 0, pattern, path.c_str());
    std::string s(size_t(std::max(n, 0)), '\0');
    std::snprintf(s.data(), s.size() + 1, pattern, path.c_str());
    return s;
}

// Only a regular file can be read as a video: this also keeps a named pipe
// from blocking the open and a folder from passing as a file.
bool readableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

uint32_t roundedRate(float fps) {
    const double r = double(fps) + 0.5;
    if (!(r >= 0.0)) return 0;
    if (r >= 4294967295.0) return std::numeric_limits<uint32_t>::max();
    return uint32_t(r);
}

}  // namespace

AviFileSource::AviFileSource() : impl_(std::make_unique<Impl>()) {}
AviFileSource::~AviFileSource() = default;

bool AviFileSource::isOpen() const { return impl_->open; }

FrameDib AviFileSource::firstFrame() const {
    if (!impl_->firstValid) return {};
    return {impl_->first.data(), impl_->first.size()};
}

FrameDib AviFileSource::currentFrame() const {
    if (!impl_->currentValid) return {};
    return {impl_->current.data(), impl_->current.size()};
}

void AviFileSource::clearFrames() {
    impl_->firstValid = false;
    impl_->currentValid = false;
}

Status AviFileSource::openAviFile(const std::string& path, std::ostream& diag) {
    Impl& m = *impl_;
    // A new open supersedes the previous file at once, also when it fails.
    m.reader.close();
    m.open = m.firstValid = m.currentValid = false;
    m.currentPicture = -1;
    m.detail.clear();
    lastOpenResult_ = kAviCannotOpen;
    frameCount_ = 0;
    pixelOffset_ = 0;
    rate_ = scale_ = 0;

    // Results 1 to 4 carry their composed text for the caller to show.
    auto refuse = [&](AviOpenResult result, const char* pattern) {
        lastOpenResult_ = result;
        return Status::failure(format(pattern, path));
    };
    constexpr const char* kCannotOpen = "\ncould not open filename %s!\n";
    constexpr const char* kNotAvi = "\n%s does not appear to be an AVI file!\n";
    constexpr const char* kNoVideo = "\ncould not retrieve video stream from %s!\n";
    constexpr const char* kNoFrame =
        "\ncould not retrieve video details for %s!"
        "\nyou probably do not have a codec for this compression scheme!"
        "\nor avi file may be corrupt!\n";

    if (!readableFile(path)) return refuse(kAviCannotOpen, kCannotOpen);
    std::ifstream in(path, std::ios::binary);
    if (!in) return refuse(kAviCannotOpen, kCannotOpen);
    AviHeaders headers;
    const AviHeaderStatus status = readAviHeaders(in, headers);
    if (status == AviHeaderStatus::kNotAvi) return refuse(kAviNotAvi, kNotAvi);
    if (status == AviHeaderStatus::kNoVideo) return refuse(kAviNoVideo, kNoVideo);
    rate_ = headers.rate;
    scale_ = headers.scale;

    // FFmpeg failing on headers that read well still means the file is not
    // an AVI it understands.
    const AviFrameReader::OpenStatus opened = m.reader.open(path, headers);
    m.detail = m.reader.error();
    if (opened == AviFrameReader::OpenStatus::kUnreadable) return refuse(kAviNotAvi, kNotAvi);
    if (opened == AviFrameReader::OpenStatus::kNoStream) return refuse(kAviNoVideo, kNoVideo);

    // A scale of 0 states no rate at all: shown as 0.00 rather than infinity.
    const float fps = headers.scale == 0 ? 0.0f : float(headers.rate) / float(headers.scale);
    char line[128];
    diag << format("%s file details:\n", path);
    std::snprintf(line, sizeof line, "Width = %u, Height = %u, FPS = %4.2f", headers.width, headers.height,
                  double(fps));
    diag << line;

    // No decoder for the stream also ends here, after the details line.
    m.firstValid = opened == AviFrameReader::OpenStatus::kOk && m.reader.readFrame(0, m.first);
    if (!m.firstValid) {
        m.detail = m.reader.error();
        m.reader.close();
        return refuse(kAviNoFrame, kNoFrame);
    }

    const bool wide = headers.width >= 4096;
    const bool tall = headers.height >= 4096;
    if (wide) diag << "\nHorizontal width must < 4096!";
    if (tall) diag << "\nVerical height must be < 4096!";
    // The fatal results leave nothing open: the caller ends the process.
    auto fatal = [&](AviOpenResult result) {
        m.reader.close();
        m.firstValid = false;
        frameCount_ = 0;
        pixelOffset_ = 0;
        lastOpenResult_ = result;
        return Status::failure(std::string(), result);
    };
    if (wide || tall) return fatal(kAviTooLarge);

    // The stream header's length; files that leave it 0 are measured by the
    // main header, then by the demuxer's index. Frame 0 exists, so at least 1.
    uint32_t length = headers.length ? headers.length : headers.totalFrames;
    if (length == 0) length = std::max<uint32_t>(m.reader.knownFrames(), 1);
    std::snprintf(line, sizeof line, "\nTotal Video Frames = %u, ", length);
    diag << line;
    // Below 0.5 frames per second the rounded rate is 0: the length is then
    // counted at one frame per second instead of dividing by 0.
    std::snprintf(line, sizeof line, "Length = %u sec.", length / std::max<uint32_t>(roundedRate(fps), 1));
    diag << line;

    const FrameDib first = firstFrame();
    if (first.compression() != 0) diag << "\ncan not handle compressed DIBs from codec!\n";
    pixelOffset_ = first.bitCount() == 8 ? 40 + 4 * (first.clrUsed() ? first.clrUsed() : 256) : 40;
    frameCount_ = length;

    // The format block is kept but not otherwise used. Its chunk can only be
    // missing when FFmpeg read past a format chunk whose size is broken.
    if (headers.format.empty()) {
        diag << "\ninternal error: could not read format\n";
        return fatal(kAviNoFormat);
    }
    try {
        m.formatBlock.assign(headers.format.begin(), headers.format.end());
    } catch (const std::bad_alloc&) {
        diag << "\ninternal error: unable to malloc\n";
        return fatal(kAviNoMemory);
    }

    // Frame 0 is also the current frame.
    m.current = m.first;
    m.currentValid = true;
    m.currentPicture = m.reader.pictureOf(0);
    m.open = true;
    lastOpenResult_ = kAviOpened;
    return Status::success();
}

int AviFileSource::getAviFrame(uint32_t index) {
    if (index >= frameCount_) return 1;
    Impl& m = *impl_;
    // After clearFrames frame 0 serves again as the colour table source.
    m.firstValid = true;
    const int64_t picture = m.reader.pictureOf(index);
    if (m.currentPicture == picture) {
        m.currentValid = true;
        return 0;
    }
    m.currentValid = m.reader.readFrame(index, m.current);
    m.currentPicture = m.currentValid ? picture : -1;
    if (!m.currentValid) m.detail = m.reader.error();
    return 0;
}

void AviFileSource::releaseAviFrame(uint32_t index) {
    // Frame 0 stays usable, as it was decoded by the open's own decoder.
    if (index >= 1 && index < frameCount_) impl_->currentValid = false;
}

const std::string& AviFileSource::detail() const { return impl_->detail; }

}  // namespace halvex
