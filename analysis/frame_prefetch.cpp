#include "analysis/frame_prefetch.h"

namespace halvex {

FramePrefetch::FramePrefetch(FrameSource& source, int64_t first, int64_t step, int64_t end,
                             const ContrastMaker& maker, size_t depth)
    : source_(source),
      first_(first),
      step_(step < 1 ? 1 : step),
      end_(end),
      maker_(maker),
      ring_(depth < 2 ? 2 : depth) {
    thread_ = std::thread([this] { run(); });
}

FramePrefetch::~FramePrefetch() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void FramePrefetch::run() {
    for (int64_t index = first_; index < end_; index += step_) {
        size_t slot;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || head_ - tail_ < ring_.size(); });
            if (stopping_) break;
            slot = head_ % ring_.size();
        }
        // The slot is the producer's alone until head_ moves past it.
        PreparedFrame& frame = ring_[slot];
        Status read = source_.readLevels(index, frame.grey);
        frame.index = index;
        frame.status = read;
        if (read) maker_.makeBackground(frame.grey, frame.pictures);
        std::lock_guard lock(mutex_);
        if (!read && read.fatal()) {
            status_ = read;
            break;
        }
        ++head_;
        changed_.notify_all();
    }
    std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
}

PreparedFrame* FramePrefetch::next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return head_ > tail_ || finished_; });
    if (head_ == tail_) return nullptr;
    return &ring_[tail_ % ring_.size()];
}

void FramePrefetch::release() {
    {
        std::lock_guard lock(mutex_);
        if (tail_ < head_) ++tail_;
    }
    changed_.notify_all();
}

Status FramePrefetch::status() {
    std::lock_guard lock(mutex_);
    return status_;
}

}  // namespace halvex
