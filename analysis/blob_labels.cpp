#include "analysis/blob_labels.h"

#include <algorithm>
#include <cstring>

namespace halvex {

uint32_t BlobLabeller::root(uint32_t r) {
    while (runs_[r].parent != r) {
        runs_[r].parent = runs_[runs_[r].parent].parent;
        r = runs_[r].parent;
    }
    return r;
}

int BlobLabeller::label(const cv::Mat& mask, cv::Mat& labels, std::vector<BlobBox>& boxes) {
    if (labels.size() != mask.size() || labels.type() != CV_32SC1) {
        labels.create(mask.size(), CV_32SC1);
        labels.setTo(0);
    } else {
        for (const Run& r : runs_)
            std::fill(labels.ptr<int>(r.y) + r.from, labels.ptr<int>(r.y) + r.to + 1, 0);
    }
    runs_.clear();

    // Runs row by row, each joined to the runs of the row above that it
    // touches, diagonally too.
    size_t above = 0, aboveEnd = 0;
    for (int y = 0; y < mask.rows; ++y) {
        const uint8_t* row = mask.ptr<uint8_t>(y);
        const size_t rowStart = runs_.size();
        size_t a = above;
        for (int x = 0; x < mask.cols;) {
            // Most of a frame is background: skip it eight pixels at a time.
            if (x + 8 <= mask.cols) {
                uint64_t eight;
                std::memcpy(&eight, row + x, sizeof eight);
                if (eight == 0) {
                    x += 8;
                    continue;
                }
            }
            if (row[x] == 0) {
                ++x;
                continue;
            }
            const int from = x;
            while (x < mask.cols && row[x] != 0) ++x;
            const uint32_t r = uint32_t(runs_.size());
            runs_.push_back(Run{y, from, x - 1, r});
            // Runs above that end left of this one's reach cannot touch it
            // nor any later run of this row.
            while (a < aboveEnd && runs_[a].to < from - 1) ++a;
            for (size_t b = a; b < aboveEnd && runs_[b].from <= x; ++b) {
                const uint32_t p = root(uint32_t(b)), q = root(r);
                if (p != q) runs_[std::max(p, q)].parent = std::min(p, q);
            }
        }
        above = rowStart;
        aboveEnd = runs_.size();
    }

    // Labels by each blob's first 2 x 2 block in rows of blocks, as
    // connectedComponents numbers them.
    firstBlock_.assign(runs_.size(), UINT64_MAX);
    for (uint32_t r = 0; r < runs_.size(); ++r) {
        const uint64_t block = (uint64_t(uint32_t(runs_[r].y / 2)) << 32) | uint32_t(runs_[r].from / 2);
        uint64_t& first = firstBlock_[root(r)];
        first = std::min(first, block);
    }
    order_.clear();
    for (uint32_t r = 0; r < runs_.size(); ++r)
        if (runs_[r].parent == r) order_.push_back(r);
    std::sort(order_.begin(), order_.end(),
              [&](uint32_t a, uint32_t b) { return firstBlock_[a] < firstBlock_[b]; });
    labelOf_.assign(runs_.size(), 0);
    for (size_t k = 0; k < order_.size(); ++k) labelOf_[order_[k]] = uint32_t(k + 1);

    boxes.assign(order_.size() + 1, BlobBox{});
    for (uint32_t r = 0; r < runs_.size(); ++r) {
        const Run& run = runs_[r];
        const uint32_t l = labelOf_[root(r)];
        std::fill(labels.ptr<int>(run.y) + run.from, labels.ptr<int>(run.y) + run.to + 1, int(l));
        BlobBox& b = boxes[l];
        b.left = std::min(b.left, run.from);
        b.right = std::max(b.right, run.to);
        b.top = std::min(b.top, run.y);
        b.bottom = std::max(b.bottom, run.y);
        b.area += uint32_t(run.to - run.from + 1);
    }
    return int(order_.size() + 1);
}

}  // namespace halvex
