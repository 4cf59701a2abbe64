#pragma once
// Decodes frames on a thread of their own, a few frames ahead of the
// consumer, and estimates their backgrounds there as well (the consumer
// smooths the contrast itself, which evens out the two threads' work), into a fixed
// ring of pictures that are reused (no picture is allocated per frame once
// the ring is full).
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "analysis/contrast_maker.h"
#include "base/status.h"
#include "video/frame_source.h"

namespace halvex {

struct PreparedFrame {
    int64_t index = 0;
    Status status;  // a frame that could not be read: its pictures are stale
    cv::Mat grey;   // at the source's own depth (FrameSource::readLevels)
    ContrastPictures pictures;
};

class FramePrefetch {
public:
    // Reads frames first, first + step, ... below `end` from `source`, which
    // nothing else may use until this object is gone, and runs `maker` on
    // each (makeBackground only).
    FramePrefetch(FrameSource& source, int64_t first, int64_t step, int64_t end, const ContrastMaker& maker,
                  size_t depth = 8);
    ~FramePrefetch();
    FramePrefetch(const FramePrefetch&) = delete;
    FramePrefetch& operator=(const FramePrefetch&) = delete;

    // The next frame in order, the consumer's until release(); nullptr when
    // the frames are done or a read failed for good (see status()). A frame
    // that alone could not be read comes with its failure in `status`.
    PreparedFrame* next();
    // Hands the frame of the last next() back for reuse.
    void release();
    // The failure that ended the reading, if any.
    Status status();

private:
    void run();

    FrameSource& source_;
    const int64_t first_, step_, end_;
    ContrastMaker maker_;
    std::vector<PreparedFrame> ring_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t head_ = 0;  // slots filled so far
    size_t tail_ = 0;  // slots handed back so far
    bool finished_ = false;
    bool stopping_ = false;
    Status status_;
    std::thread thread_;
};

}  // namespace halvex
