#pragma once
// A second look at each frame's links once the next frame is linked.
//
// Linking goes frame by frame, so when two particles pass within a few
// pixels, one noisy frame (a spot measured dimmer or a little off) can make
// the two tracks exchange particles for that frame and exchange back in the
// next. With the frames on both sides known, such an excursion is plain: a
// track's middle place should lie near the midpoint of its places before
// and after (for a diffusing and for a steadily moving particle alike), and
// its spot should have about the contrast of the spots around it. So each
// frame is held back until the next one is linked; then, for every two
// tracks seen in all three frames whose middle spots lie near each other,
// the middle spots are exchanged when the two paths cost less that way.
// Frames go on to the output in order, one frame late.
#include <cstdint>
#include <utility>
#include <vector>

#include "analysis/grid_cells.h"
#include "analysis/spot.h"

namespace halvex {

class SwapRepair {
public:
    // `range`: the linker's search range, px; middle spots farther apart
    // than that are never exchanged, and it scales the contrast term as the
    // linker's cost does.
    explicit SwapRepair(double range);

    // Takes the next frame's spots and their tracks (swapped out of the
    // vectors, which get back storage to reuse). Calls
    // emit(frame, ms, spots, ids) for the frame before it, repaired, if any.
    template <typename Emit>
    void push(int64_t frame, uint64_t ms, std::vector<Spot>& spots, std::vector<uint32_t>& ids, Emit&& emit) {
        Frame& f = slots_[count_ % 3];  // the oldest slot takes the newest frame
        f.frame = frame;
        f.ms = ms;
        f.spots.swap(spots);
        f.ids.swap(ids);
        ++count_;
        if (count_ < 2) return;
        Frame& middle = slots_[(count_ + 1) % 3];
        if (count_ >= 3) repair(slots_[count_ % 3], middle, slots_[(count_ + 2) % 3]);
        emit(middle.frame, middle.ms, middle.spots, middle.ids);
    }
    // Emits the last frame taken, if any; the repair can start over.
    template <typename Emit>
    void flush(Emit&& emit) {
        if (count_ > 0) {
            Frame& last = slots_[(count_ + 2) % 3];
            emit(last.frame, last.ms, last.spots, last.ids);
        }
        count_ = 0;
    }

private:
    struct Frame {
        int64_t frame = 0;
        uint64_t ms = 0;
        std::vector<Spot> spots;
        std::vector<uint32_t> ids;
    };
    void repair(const Frame& before, Frame& middle, const Frame& after);

    double range_;
    Frame slots_[3];
    uint64_t count_ = 0;  // frames taken since the start or the last flush

    // Working space kept between frames.
    std::vector<std::pair<uint32_t, uint32_t>> beforeIds_, afterIds_;  // (track, spot) sorted
    std::vector<int64_t> beforeOf_, afterOf_;  // each middle spot's track's spot there, or -1
    SpotGrid grid_;
    std::vector<uint32_t> near_;
    struct Candidate {
        double gain;
        uint32_t a, b;  // spots of the middle frame
    };
    std::vector<Candidate> candidates_;
    std::vector<char> used_;
};

}  // namespace halvex
