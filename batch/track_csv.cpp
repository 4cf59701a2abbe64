/*
 * Writes track records as CSV rows through a large buffer and keeps write errors until the end.
 * open must come first, as it stores the rate and geometry from which write works out each row's
 * time and position. write returns nothing: a failed row is noted on the file, later rows are then
 * skipped, and close reports the failure.
 */
#include "batch/track_csv.h"

#include <cerrno>
#include <cstring>

#include "batch/video_clock.h"

namespace halvex {

namespace {

constexpr size_t kBufferBytes = 1 << 20;
constexpr int64_t kTopPictureRow = kSourceRows - 1;

}  // namespace

// Row 479 gives 0 and row 481 gives -2; the signed type keeps the latter from wrapping.
int64_t pictureRowOf(uint32_t imageRow) { return kTopPictureRow - int64_t(imageRow); }

Status TrackCsv::open(const std::string& path, uint32_t rate, uint32_t scale,
                      const SourceGeometry& geometry) {
    geometry_ = geometry;
    path_ = path;
    rate_ = rate;
    scale_ = scale;
    file_ = CFile(path, "wb");
    if (!file_.isOpen()) return Status::failure("cannot write " + path + ": " + std::strerror(file_.error()));
    buffer_ = std::make_unique<char[]>(kBufferBytes);
    // setvbuf has to come before any other operation on the stream, so the header is written after
    // it.
    std::setvbuf(file_.get(), buffer_.get(), _IOFBF, kBufferBytes);
    if (std::fputs("frame,time,track,colour,x,y,area,missed\n", file_.get()) < 0) file_.noteError(errno);
    return Status::success();
}

void TrackCsv::write(const CollectedRecord& r) {
    if (!file_.isOpen() || file_.error() != 0) return;
    const uint64_t ms = videoMilliseconds(r.frame, rate_, scale_);
    char colour[8] = "";
    // A colour outside the palette leaves the text empty, but the row still has its eight fields.
    if (r.colour < kPaletteSize) std::snprintf(colour, sizeof colour, "%u", unsigned(r.colour));
    int written;
    if (geometry_.exact()) {
        const int64_t row = int64_t(geometry_.height - 1) - int64_t(r.y);
        // The padding in %03u matters: 1040 ms must read 1.040, not 1.40.
        written = std::fprintf(file_.get(), "%u,%llu.%03u,%u,%s,%u,%lld,%u,%u\n", r.frame,
                               static_cast<unsigned long long>(ms / 1000), unsigned(ms % 1000), r.track,
                               colour, r.x, static_cast<long long>(row), r.area, r.missed);
    } else {
        double x, y;
        geometry_.toSource(r.x, r.y, x, y);
        written = std::fprintf(file_.get(), "%u,%llu.%03u,%u,%s,%.2f,%.2f,%u,%u\n", r.frame,
                               static_cast<unsigned long long>(ms / 1000), unsigned(ms % 1000), r.track,
                               colour, x, y, r.area, r.missed);
    }
    if (written < 0) file_.noteError(errno);
}

Status TrackCsv::close() {
    if (!file_.isOpen()) return Status::success();
    const int error = file_.close();
    if (error == 0) return Status::success();
    return Status::failure("could not write " + path_ + ": " + std::strerror(error));
}

}  // namespace halvex
