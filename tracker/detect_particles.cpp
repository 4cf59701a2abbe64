#include "tracker/detect_particles.h"
#include "tracker/tuning.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace halvex {

namespace {

constexpr uint8_t kSet = 255;
constexpr int32_t kSpreadLimit = tuning::kFillSpreadLimit;  // a fill stops spreading above this count
constexpr int32_t kMinBlob = tuning::kMinArea - 1;          // a fill succeeds above this count
constexpr int32_t kMaxBlob = tuning::kMaxArea + 1;          // a blob is accepted below this count
constexpr double kInnerStartFactor = tuning::kInnerRingStart;

// The neighbour order of the fill: the row above first, then the own row,
// then the row below. With the spread limit it decides which pixels a large
// blob's fill reaches, and so its count and centroid.
constexpr int kNeighbours = 8;
constexpr int8_t kRowStep[kNeighbours] = {1, 1, 1, 0, 0, -1, -1, -1};
constexpr int8_t kColumnStep[kNeighbours] = {-1, 0, 1, -1, 1, -1, 0, 1};

// Sums wrap instead of overflowing; from a zero start they never come near.
void addTo(int32_t& sum, int32_t value) {
    sum = static_cast<int32_t>(static_cast<uint32_t>(sum) + static_cast<uint32_t>(value));
}

// One visit of the fill: false when the pixel is outside or not set;
// otherwise it is cleared and counted, and the result says whether the fill
// spreads from it.
bool takePixel(uint8_t* image, int32_t row, int32_t column, int32_t& count, int32_t& sumColumns,
               int32_t& sumRows) {
    if (static_cast<uint32_t>(row) >= static_cast<uint32_t>(kImageHeight) ||
        static_cast<uint32_t>(column) >= static_cast<uint32_t>(kImageWidth))
        return false;
    uint8_t& pixel = image[row * kImageWidth + column];
    if (pixel != kSet) return false;
    pixel = 0;
    addTo(count, 1);
    addTo(sumColumns, column);
    addTo(sumRows, row);
    return count <= kSpreadLimit;
}

struct Frame {
    int16_t row;
    int16_t column;
    uint8_t nextNeighbour;
};

// Only pixels cleared while the count was at most the spread limit spread,
// so from a start count c0 the stack never holds more than 315 - c0 frames
// (and never more than the image has pixels).
constexpr size_t kStackFrames = kSpreadLimit + 1;

}  // namespace

// The depth-first fill, with the recursion's call stack made explicit: each
// frame is a pixel whose neighbours are being visited, nextNeighbour the one
// to try next. A neighbour that spreads is pushed and finished completely
// before its parent goes on, exactly as the recursive form visits them; once
// the count exceeds the limit, the visits still pending on the stack go on
// clearing and counting single pixels without spreading.
bool fillBlob(uint8_t* image, int32_t row, int32_t column, int32_t& count, int32_t& sumColumns,
              int32_t& sumRows) {
    if (image == nullptr) return false;
    if (!takePixel(image, row, column, count, sumColumns, sumRows)) return false;

    Frame fixedStack[kStackFrames];
    Frame* stack = fixedStack;
    std::vector<Frame> largeStack;  // only for a caller that starts below 0
    if (count < 1) {
        const int64_t depth =
            std::min<int64_t>(int64_t{kSpreadLimit} + 1 - count + 1, int64_t{kImageBytes} + 1);
        largeStack.resize(static_cast<size_t>(depth));
        stack = largeStack.data();
    }

    size_t top = 0;
    stack[top++] = Frame{static_cast<int16_t>(row), static_cast<int16_t>(column), 0};
    while (top > 0) {
        Frame& frame = stack[top - 1];
        if (frame.nextNeighbour == kNeighbours) {
            --top;
            continue;
        }
        const int k = frame.nextNeighbour++;
        const int32_t r = frame.row + kRowStep[k];
        const int32_t c = frame.column + kColumnStep[k];
        if (takePixel(image, r, c, count, sumColumns, sumRows))
            stack[top++] = Frame{static_cast<int16_t>(r), static_cast<int16_t>(c), 0};
    }
    return count > kMinBlob;
}

uint32_t detectParticles(uint8_t* foreground, const MaskGeometry& mask, ParticleRecord* records) {
    if (foreground == nullptr || records == nullptr) return 0;
    const int64_t width = kImageWidth;
    const int64_t height = kImageHeight;
    const int64_t cx = mask.centreX;
    const int64_t cy = height - mask.centreY;  // the centre as an image row

    const double start =
        static_cast<double>(mask.inner) * kInnerStartFactor * static_cast<double>(mask.innerOn) + 1.0;
    // Rings beyond the farthest image edge have no cell inside the image, so
    // clamping both ends changes nothing but keeps odd geometry cheap.
    const int64_t farthest =
        std::max({std::abs(cx), std::abs(cx - (width - 1)), std::abs(cy), std::abs(cy - (height - 1))}) + 1;
    const int64_t r0 = static_cast<int64_t>(std::clamp(start, -1.0, static_cast<double>(farthest)));
    const int64_t r1 = std::min<int64_t>(int64_t{mask.outer} + 1, farthest);

    uint32_t n = 0;
    // Tries one seed; true when the search is full.
    auto seed = [&](int64_t row, int64_t column) {
        if (row < 0 || row >= height || column < 0 || column >= width) return false;
        // Most seeds are background: skip them without entering the fill,
        // which would return false for them anyway.
        if (foreground[row * width + column] != kSet) return false;
        int32_t count = 0, sumColumns = 0, sumRows = 0;
        if (!fillBlob(foreground, static_cast<int32_t>(row), static_cast<int32_t>(column), count, sumColumns,
                      sumRows))
            return false;
        ParticleRecord& record = records[n];
        record.x = static_cast<uint32_t>(static_cast<double>(sumColumns) / count);
        record.y = static_cast<uint32_t>(static_cast<double>(sumRows) / count);
        record.area = static_cast<uint32_t>(count);
        // A blob too large to be a particle leaves its record to be
        // overwritten by the next accepted one.
        if (count < kMaxBlob) ++n;
        return n == kRecordsPerSlot;
    };
    auto column = [&](int64_t x, int64_t r) {
        if (x < 0 || x >= width) return false;
        for (int64_t y = std::max(cy - r, int64_t{0}); y <= std::min(cy + r, height - 1); ++y)
            if (seed(y, x)) return true;
        return false;
    };
    auto row = [&](int64_t y, int64_t r) {
        if (y < 0 || y >= height) return false;
        for (int64_t x = std::max(cx - r, int64_t{0}); x <= std::min(cx + r, width - 1); ++x)
            if (seed(y, x)) return true;
        return false;
    };

    // Square rings from the inside out; each ring's four sides in a fixed
    // order, so the particles nearest the mask centre are recorded first.
    for (int64_t r = r0; r <= r1; ++r) {
        if (cx - r > 0 && column(cx - r, r)) break;
        if (cy - r > 0 && row(cy - r, r)) break;
        if (cx + r < width && column(cx + r, r)) break;
        if (cy + r < height && row(cy + r, r)) break;
    }
    return n;
}

}  // namespace halvex
