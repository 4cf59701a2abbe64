/*
 * Adapts a FrameSource to the frame loop. A successful open must come before acquire, which reads
 * into the shared grey_ and converts that into the caller's buffer.
 */
#include "engine/frame_source_tick_source.h"

#include <algorithm>
#include <climits>

namespace halvex {

Status FrameSourceTickSource::open(const std::string& path, const SourceOptions& options,
                                   std::ostream& diag) {
    Status status;
    source_ = openFrameSource(path, status, options);
    // An input that opens but counts no frames is dropped too, so after a failed open frameCount
    // gives 0 and facts gives defaults.
    if (!source_ || frameCount() == 0) {
        source_.reset();
        const std::string message = status.ok() ? path + " holds no frames" : status.message();
        diag << "\n" << message << "\n" << std::flush;
        return Status::failure(message);
    }
    diag << source_->particulars() << std::flush;
    return Status::success();
}

uint32_t FrameSourceTickSource::frameCount() const {
    if (!source_) return 0;
    // A negative count becomes 0, and one above UINT32_MAX is capped where a plain cast would
    // wrap.
    return uint32_t(std::clamp<int64_t>(source_->info().frameCount, 0, UINT32_MAX));
}

Acquisition FrameSourceTickSource::acquire(uint32_t index, FrameBuffer& frame) {
    Acquisition acquired;
    acquired.status = source_->readGrey(index, grey_);
    if (acquired.status) convertGreyToFrame(grey_, frame.pixels, scratch_);
    return acquired;
}

TickSourceFacts FrameSourceTickSource::facts() const {
    TickSourceFacts facts;
    if (!source_) return facts;
    const SourceInfo& info = source_->info();
    facts.width = info.width;
    facts.height = info.height;
    facts.fps = info.fps;
    return facts;
}

}  // namespace halvex
