#include "tracker/track_frame.h"
#include "tracker/tuning.h"

#include <cstdio>

#include "tracker/detect_particles.h"
#include "tracker/matchers.h"

namespace halvex {

const char* const kColoursUsedUpMessage = "All colors used up. Too many particles or too much noise. \n";

namespace {

// The equal-count matchers look at all pairs together; they need the same
// count in both frames, at least three particles and fewer than there are
// colours. Eight or more are too many to try every permutation.
constexpr uint32_t kFewestForEqualCount = tuning::kFewestForEqualCount;
constexpr uint32_t kFewestForWeighted = tuning::kFewestForWeighted;

void associate(TrackTable& table, uint32_t f) {
    const uint32_t n = table.slots[f].count;
    const uint32_t m = table.slots[f - 1].count;
    if (n >= kFewestForEqualCount && n < table.paletteSize && n == m) {
        if (n >= kFewestForWeighted)
            matchWeighted(table, f);
        else
            matchPermutation(table, f);
    } else {
        matchNearest(table, f);
    }
}

}  // namespace

TrackResult trackFrame(TrackTable& table, const TrackInputs& in, ForegroundScratch& scratch,
                       const std::function<void()>& showForeground) {
    TrackResult labels;
    if (in.frameImage == nullptr || in.foregroundImage == nullptr || in.maskImage == nullptr) return labels;

    const uint32_t pixels = extractForeground(*in.frameImage, *in.foregroundImage, *in.maskImage,
                                              in.threshold, in.darkParticles, scratch);
    // The "Tracker" view shows the whole foreground, before detection clears
    // the blobs it finds from it.
    if (showForeground) showForeground();
    // An empty foreground leaves everything as it was, so the next frame is
    // associated with the last filled slot.
    if (pixels == 0) return labels;

    const uint32_t f = table.advanceSlot();
    FrameSlot& slot = table.slots[f];
    slot.count = detectParticles(in.foregroundImage->data, in.mask, slot.records);
    slot.time = in.tickTime;

    // Slots 0 and 1 are first frames: their records start tracks of their
    // own and nothing is matched against them yet.
    const bool firstFrame = f <= 1;
    for (uint32_t i = 0; i < slot.count; ++i) {
        ParticleRecord& r = slot.records[i];
        if (firstFrame) {
            r.colour = table.allocateColour();
            r.prev = UNSET;
            r.length = 0;
            r.missed = 0;
            r.next = UNSET;
        } else {
            r.colour = UNSET;
        }
    }
    if (!firstFrame) associate(table, f);

    labels.updated = true;
    std::snprintf(labels.time, sizeof labels.time, "%02d:%02d:%02d.%03d", slot.time.hour, slot.time.minute,
                  slot.time.second, slot.time.millisecond);
    std::snprintf(labels.count, sizeof labels.count, "%02d", static_cast<int>(slot.count));
    labels.warning = slot.count > table.paletteSize ? kColoursUsedUpMessage : "";
    return labels;
}

}  // namespace halvex
