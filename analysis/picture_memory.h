#pragma once
// Memory for picture-sized blocks, in huge pages where the system offers
// them. A run touches tens of megabytes of fresh pictures in its first
// frames (the calibration keeps several frames' pictures at once), and the
// system maps fresh memory page by page: one fault per 4 KiB, on a large
// picture thousands of them, each costing far more than the work that fills
// the page. In huge pages a picture takes a handful of faults. Blocks freed
// are kept and handed out again for the same size, so the run's later
// pictures take no fresh memory at all.
#include <opencv2/core.hpp>

namespace halvex {

// While one lives (on any thread), cv::Mat allocates its large blocks here
// (see above); smaller ones, and those of pictures made before, as before.
// When the last one ends, the allocator before comes back and the blocks
// kept for reuse go back to the system.
class PictureMemoryScope {
public:
    // False in builds checked by AddressSanitizer, whose heap guards every
    // picture's edges: there the scope changes nothing.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool kInstalls = false;
#else
    static constexpr bool kInstalls = true;
#endif
    PictureMemoryScope();
    ~PictureMemoryScope();
    PictureMemoryScope(const PictureMemoryScope&) = delete;
    PictureMemoryScope& operator=(const PictureMemoryScope&) = delete;
};

// The size of a huge page, bytes.
constexpr size_t kHugePage = size_t(2) << 20;
// The smallest block (bytes) that goes into huge pages: half of one, so
// that a 640 x 480 picture of floats (1.2 MiB) goes in, at the cost of
// rounding it up to a whole huge page.
constexpr size_t kLeastHugeBlock = kHugePage / 2;

}  // namespace halvex
