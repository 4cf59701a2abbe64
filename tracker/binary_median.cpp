#include "tracker/binary_median.h"

#include <algorithm>
#include <cstring>

namespace halvex {

namespace {

constexpr int kRadius = 2;         // 5 x 5 window
constexpr uint8_t kMajority = 13;  // of 25

// Sixteen byte lanes (GCC and Clang vector extension): the sums stay at
// most 25, so plain byte arithmetic never overflows.
using Lanes = uint8_t __attribute__((vector_size(16)));
constexpr int kLanes = 16;

Lanes load(const uint8_t* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void store(uint8_t* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

void addRow(uint8_t* sums, const uint8_t* row, int cols) {
    int c = 0;
    for (; c + kLanes <= cols; c += kLanes) store(sums + c, load(sums + c) + load(row + c));
    for (; c < cols; ++c) sums[c] = static_cast<uint8_t>(sums[c] + row[c]);
}

void subtractRow(uint8_t* sums, const uint8_t* row, int cols) {
    int c = 0;
    for (; c + kLanes <= cols; c += kLanes) store(sums + c, load(sums + c) - load(row + c));
    for (; c < cols; ++c) sums[c] = static_cast<uint8_t>(sums[c] - row[c]);
}

// out[c] = 255 when padded[c..c+4] sum to a majority, else 0.
void voteRow(const uint8_t* padded, uint8_t* out, int cols) {
    Lanes below;  // kMajority - 1 in every lane
    for (int i = 0; i < kLanes; ++i) below[i] = kMajority - 1;
    int c = 0;
    for (; c + kLanes <= cols; c += kLanes) {
        const Lanes s = load(padded + c) + load(padded + c + 1) + load(padded + c + 2) +
                        load(padded + c + 3) + load(padded + c + 4);
        store(out + c, reinterpret_cast<Lanes>(s > below));  // true lanes are all ones
    }
    for (; c < cols; ++c) {
        const int s = padded[c] + padded[c + 1] + padded[c + 2] + padded[c + 3] + padded[c + 4];
        out[c] = s >= kMajority ? 255 : 0;
    }
}

}  // namespace

// A sorting median costs about 1 ms on a full picture and the library's box
// filter with 8-bit output about half of that; on a 0/1 picture the median
// is whether most of the window is set, which two running sums answer: the
// sums of five rows per column, rolled down the picture, then five of those
// per pixel along the row. Replicated edges = clamped rows and columns.
void binaryMedian5x5(const cv::Mat& binary, cv::Mat& dst, cv::Mat& votes) {
    if (binary.empty() || binary.type() != CV_8UC1) {
        dst.release();
        return;
    }
    // The rolling sums read rows that an in-place result would already have
    // overwritten.
    const cv::Mat source = binary.data == dst.data ? binary.clone() : binary;
    const int rows = source.rows, cols = source.cols;
    dst.create(rows, cols, CV_8UC1);
    votes.create(2, cols + 2 * kRadius, CV_8UC1);
    uint8_t* columnSums = votes.ptr<uint8_t>(0);
    uint8_t* padded = votes.ptr<uint8_t>(1);
    auto row = [&](int r) { return source.ptr<uint8_t>(std::clamp(r, 0, rows - 1)); };

    std::memset(columnSums, 0, static_cast<size_t>(cols));
    for (int r = -kRadius; r <= kRadius; ++r) addRow(columnSums, row(r), cols);

    for (int r = 0; r < rows; ++r) {
        std::memset(padded, columnSums[0], kRadius);
        std::memcpy(padded + kRadius, columnSums, static_cast<size_t>(cols));
        std::memset(padded + kRadius + cols, columnSums[cols - 1], kRadius);
        voteRow(padded, dst.ptr<uint8_t>(r), cols);
        if (r + 1 < rows) {
            addRow(columnSums, row(r + 1 + kRadius), cols);
            subtractRow(columnSums, row(r - kRadius), cols);
        }
    }
}

}  // namespace halvex
