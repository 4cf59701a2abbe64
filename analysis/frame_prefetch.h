#pragma once
// Decodes frames on a thread of their own, a few frames ahead of the
// consumer, into a fixed ring of pictures that are reused (no picture is
// allocated per frame once the ring is full).
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "base/status.h"
#include "video/frame_source.h"

namespace halvex {

class FramePrefetch {
public:
    // Reads frames first, first + step, ... below `end` from `source`, which
    // nothing else may use until this object is gone.
    FramePrefetch(FrameSource& source, int64_t first, int64_t step, int64_t end, size_t depth = 8);
    ~FramePrefetch();
    FramePrefetch(const FramePrefetch&) = delete;
    FramePrefetch& operator=(const FramePrefetch&) = delete;

    // The next frame in order, valid until release(); false when the frames
    // are done or a read failed (see status()).
    bool next(int64_t& index, const cv::Mat*& frame);
    // Hands the frame of the last next() back for reuse.
    void release();
    // The first read failure, if any.
    Status status();

private:
    void run();

    FrameSource& source_;
    const int64_t first_, step_, end_;
    std::vector<cv::Mat> ring_;
    std::vector<int64_t> indices_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t head_ = 0;      // slots filled so far
    size_t tail_ = 0;      // slots handed back so far
    bool finished_ = false;
    bool stopping_ = false;
    Status status_;
    std::thread thread_;
};

}  // namespace halvex
