#include "display/layer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace halvex {

namespace {

constexpr size_t kPixelCount = size_t(kImageWidth) * kImageHeight;

// Outlines wider than this are drawn this wide; every shape the program draws
// uses a 1 or 2 pixel pen, so the cap only bounds the work of absurd input.
constexpr int kMaxPen = 32;

// A run of columns [lo, hi) of one row; empty when hi <= lo.
struct Span {
    int64_t lo = 0, hi = 0;
};

int64_t floorDiv2(int64_t v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }
int64_t ceilDiv2(int64_t v) { return -floorDiv2(-v); }

// Writes colour into columns [lo, hi) of row y, clipped to the layer.
void fillRun(Layer& layer, int64_t y, int64_t lo, int64_t hi, Pixel colour) {
    if (y < 0 || y >= kImageHeight) return;
    lo = std::max<int64_t>(lo, 0);
    hi = std::min<int64_t>(hi, kImageWidth);
    if (hi <= lo) return;
    // Blocks of a fixed size get vectorised where a loop of unknown length
    // would not be at the project's optimisation level.
    Pixel* p = &layer.px[y][lo];
    size_t n = size_t(hi - lo);
    constexpr size_t kBlock = 8;
    for (; n >= kBlock; n -= kBlock, p += kBlock)
        for (size_t i = 0; i < kBlock; ++i) p[i] = colour;
    for (size_t i = 0; i < n; ++i) p[i] = colour;
}

// The pixels of an ellipse inscribed in a box, row by row.
//
// Work is done in doubled coordinates so that everything stays integral and
// the shape is symmetric by construction: pixel (x, y) has the doubled offset
// X = 2x + 1 - (left + right), Y = 2y + 1 - (top + bottom) from the box centre,
// and lies inside when (X / W)^2 + (Y / H)^2 <= 1, W and H being the box's
// width and height. Pixel centres thus sample the ideal ellipse, which keeps
// every pixel strictly inside the box.
class EllipseRows {
public:
    EllipseRows(int64_t left, int64_t top, int64_t right, int64_t bottom)
        : top_(top),
          bottom_(bottom),
          sumX_(left + right),
          sumY_(top + bottom),
          w_(right - left),
          h_(bottom - top),
          // Exact integer arithmetic needs X^2 H^2 + Y^2 W^2 to fit 127 bits.
          exact_(w_ < (int64_t(1) << 31) && h_ < (int64_t(1) << 31)) {}

    Span row(int64_t y) const {
        if (y < top_ || y >= bottom_) return {};
        const int64_t Y = 2 * y + 1 - sumY_;  // |Y| <= H - 1
        const long double ratio = static_cast<long double>(Y) / h_;
        const long double reach = w_ * std::sqrt(std::max(0.0L, 1.0L - ratio * ratio));
        int64_t xm = std::min<int64_t>(static_cast<int64_t>(reach), w_);
        if (exact_) {
            // Settle the rounding of the square root on the exact inequality.
            while (xm < w_ && inside(xm + 1, Y)) ++xm;
            while (xm > 0 && !inside(xm, Y)) --xm;
        }
        // The middle rows span the whole width and every row holds the
        // middle column(s), so the outline always reaches the middle of each
        // box edge, even where a thin ellipse passes no pixel centre there.
        if (w_ % 2 == 0) xm = std::max<int64_t>(xm, 1);
        if (Y >= -1 && Y <= 1) xm = w_ - 1;
        // Columns whose doubled offset lies in [-xm, xm].
        return {ceilDiv2(sumX_ - 1 - xm), floorDiv2(sumX_ - 1 + xm) + 1};
    }

private:
    bool inside(int64_t X, int64_t Y) const {
        using Wide = __int128;
        const Wide w2 = Wide(w_) * w_, h2 = Wide(h_) * h_;
        return Wide(X) * X * h2 + Wide(Y) * Y * w2 <= w2 * h2;
    }

    int64_t top_, bottom_, sumX_, sumY_, w_, h_;
    bool exact_;
};

// Whole-layer combinations over distinct layers. The restrict-qualified
// parameters let the compiler vectorise the loops.
void andPixels(Pixel* __restrict d, const Pixel* __restrict s) {
    for (size_t i = 0; i < kPixelCount; ++i) d[i] &= s[i];
}

void orPixels(Pixel* __restrict d, const Pixel* __restrict s) {
    for (size_t i = 0; i < kPixelCount; ++i) d[i] |= s[i];
}

}  // namespace

void Layer::fill(Pixel colour) { std::fill_n(&px[0][0], kPixelCount, colour); }

void Layer::drawRectangle(const Box& box, Pixel fill, Pixel pen, int penWidth) {
    const int64_t left = box.left, top = box.top, right = box.right, bottom = box.bottom;
    if (right <= left || bottom <= top) return;
    const int64_t pw = std::clamp(penWidth, 0, kMaxPen);
    const int64_t y0 = std::max<int64_t>(top, 0), y1 = std::min<int64_t>(bottom, kImageHeight);
    for (int64_t y = y0; y < y1; ++y) {
        if (y < top + pw || y >= bottom - pw) {
            fillRun(*this, y, left, right, pen);
            continue;
        }
        // Inner rows: pen, fill, pen. When the box is narrower than two pens,
        // the runs overlap and the pen covers everything.
        fillRun(*this, y, left, right, pen);
        fillRun(*this, y, left + pw, right - pw, fill);
    }
}

void Layer::drawEllipse(const Box& box, Pixel fill, Pixel pen, int penWidth) {
    const int64_t left = box.left, top = box.top, right = box.right, bottom = box.bottom;
    if (right <= left || bottom <= top) return;
    const int pw = std::clamp(penWidth, 0, kMaxPen);
    const int64_t y0 = std::max<int64_t>(top, 0), y1 = std::min<int64_t>(bottom, kImageHeight);
    if (y1 <= y0 || right <= 0 || left >= kImageWidth) return;

    const EllipseRows rows(left, top, right, bottom);
    // Spans of the visible rows and of pw rows on either side, which the
    // outline of the visible rows depends on.
    Span spans[kImageHeight + 2 * kMaxPen];
    const int64_t first = y0 - pw;
    const int64_t count = (y1 - y0) + 2 * pw;
    for (int64_t i = 0; i < count; ++i) spans[i] = rows.row(first + i);

    for (int64_t y = y0; y < y1; ++y) {
        const Span outer = spans[y - first];
        if (outer.hi <= outer.lo) continue;
        // The fill is what stays of the shape after eroding it by the pen:
        // a pixel is filled when every pixel within pw 4-neighbour steps lies
        // in the shape. Each row being one run, that is the intersection of
        // the neighbouring rows' runs, each shrunk by the steps left over.
        Span inner{outer.lo + pw, outer.hi - pw};
        for (int dy = -pw; dy <= pw; ++dy) {
            const Span s = spans[y - first + dy];
            const int64_t shrink = pw - std::abs(dy);
            inner.lo = std::max(inner.lo, s.lo + shrink);
            inner.hi = std::min(inner.hi, s.hi - shrink);
            if (s.hi <= s.lo) inner.hi = inner.lo;  // a missing row leaves no fill
        }
        if (inner.hi <= inner.lo) {
            fillRun(*this, y, outer.lo, outer.hi, pen);
        } else {
            fillRun(*this, y, outer.lo, inner.lo, pen);
            fillRun(*this, y, inner.lo, inner.hi, fill);
            fillRun(*this, y, inner.hi, outer.hi, pen);
        }
    }
}

void Layer::copyFrom(const Layer& other) {
    if (&other != this) std::memcpy(px, other.px, sizeof(px));
}

void Layer::andWith(const Layer& other) {
    if (&other != this) andPixels(&px[0][0], &other.px[0][0]);  // x AND x = x
}

void Layer::orWith(const Layer& other) {
    if (&other != this) orPixels(&px[0][0], &other.px[0][0]);  // x OR x = x
}

}  // namespace halvex
