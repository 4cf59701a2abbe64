#pragma once
// The 8-connected blobs of a foreground mask, labelled by runs of pixels
// rather than pixel by pixel: a frame's foreground is a small share of it,
// and only the blobs' pixels are written.
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace halvex {

struct BlobBox {
    int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
    uint32_t area = 0;
};

class BlobLabeller {
public:
    // Labels the blobs of `mask` (CV_8UC1, nonzero is foreground) 1, 2, ...
    // in the order cv::connectedComponents gives them (by the first 2 x 2
    // block, in rows of blocks, that holds a pixel of theirs) and writes
    // each blob's label into its pixels of `labels` (CV_32SC1 of the mask's
    // size), every other pixel 0. `labels` must be what the last call left
    // (or new): only the pixels it labelled then are cleared. `boxes`
    // receives each label's bounding box and pixel count (entry 0 unused).
    // Returns the number of labels, background included, as
    // cv::connectedComponents does.
    int label(const cv::Mat& mask, cv::Mat& labels, std::vector<BlobBox>& boxes);

private:
    struct Run {
        int y, from, to;  // pixels from .. to of row y
        uint32_t parent;  // union-find link among runs
    };
    uint32_t root(uint32_t r);

    std::vector<Run> runs_;  // in raster order; also the pixels to clear next time
    std::vector<uint64_t> firstBlock_;
    std::vector<uint32_t> order_, labelOf_;
};

}  // namespace halvex
