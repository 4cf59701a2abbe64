#include "engine/avi_tick_source.h"

namespace halvex {

namespace {

// The composed open-failure texts start and end with line breaks meant for
// a console; a label shows them without.
std::string trimLineBreaks(const std::string& text) {
    const auto first = text.find_first_not_of("\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of("\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

Status AviTickSource::open(const std::string& path, std::ostream& diag) {
    const Status opened = avi_.openAviFile(path, diag);
    if (opened.ok() || opened.fatal()) return opened;
    // The user must learn why nothing plays.
    diag << opened.message() << std::flush;
    return Status::failure(trimLineBreaks(opened.message()));
}

uint32_t AviTickSource::frameCount() const { return avi_.isOpen() ? avi_.frameCount() : 0; }

Acquisition AviTickSource::acquire(uint32_t index, FrameBuffer& frame) {
    avi_.getAviFrame(index);
    const FrameDib current = avi_.currentFrame();
    if (current && uint32_t(current.width()) * uint32_t(current.height()) != 0)
        convertDibToFrame(current, avi_.firstFrame(), avi_.pixelOffset(), frame.pixels, scratch_);
    avi_.releaseAviFrame(index);
    return {};
}

TickSourceFacts AviTickSource::facts() const {
    TickSourceFacts facts;
    const FrameDib first = avi_.firstFrame();
    facts.width = first.width();
    facts.height = first.height();
    facts.dibPlacement = true;
    facts.rate = avi_.rate();
    facts.scale = avi_.scale();
    return facts;
}

}  // namespace halvex
