#pragma once
// The window tracker's tuning values in one place, named as tracking people
// name them. They are the tracker's rules, not preferences: changing one
// changes which particles are found and how tracks are linked.
#include <cstdint>

namespace halvex::tuning {

// Smoothing and background.
constexpr int kFrameSmoothing = 7;     // Gaussian window (px) over every frame before tracking
constexpr int kBackgroundWindow = 21;  // Gaussian window (px) of the background estimate

// Detection: a blob is filled from a foreground pixel, 8-connected.
constexpr int32_t kFillSpreadLimit = 314;  // a fill stops spreading above this many pixels
constexpr int32_t kMinArea = 9;            // smallest accepted blob (pixels)
constexpr int32_t kMaxArea = 349;          // largest accepted blob (pixels)
constexpr double kInnerRingStart = 0.7;    // rings start at this fraction of the hole's radius

// Linking.
constexpr double kSearchRange = 100;          // px: nearest-neighbour gate (a pair must be closer)
constexpr double kPermutationRange = 50;      // px: farther pairs rule a permutation out
constexpr double kWeightScale = 400;          // px^2: link weight exp(-d^2 / 400)
constexpr double kWeightReach = 2500;         // px^2: pairs farther than 50 px weigh nothing
constexpr uint32_t kMemory = 3;               // frames a particle may be missed before its track ends
constexpr uint32_t kFewestForEqualCount = 3;  // equal counts below this link pair by pair
constexpr uint32_t kFewestForWeighted = 8;    // from this count on, weights replace permutations
constexpr uint32_t kLargestPermutation = 8;   // permutations are tried up to this many particles

// The start-up setting of the foreground threshold (grey levels), until the
// user moves its slider; the window, the batch run and the tracker's own
// inputs start from it.
constexpr uint32_t kStartThreshold = 132;

// The store sizes (5000 slots of at most 40 records, 31 colours) are the
// track table's, in tracker/track_table.h.

}  // namespace halvex::tuning
