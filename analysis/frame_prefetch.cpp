#include "analysis/frame_prefetch.h"

namespace halvex {

using Stage = PreparedFrame::Stage;

FramePrefetch::FramePrefetch(FrameSource& source, int64_t first, int64_t step, int64_t end,
                             const DetectorSettings& settings, double pixelNoise, size_t depth)
    : source_(source),
      first_(first),
      step_(step < 1 ? 1 : step),
      end_(end),
      pixelNoise_(pixelNoise),
      reader_{ContrastMaker(settings.sigma, settings.bright), SpotDetector(settings)},
      consumer_{ContrastMaker(settings.sigma, settings.bright), SpotDetector(settings)},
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

void FramePrefetch::Finder::find(PreparedFrame& frame, double pixelNoise) {
    maker.makeBackground(frame.grey, frame.pictures);
    maker.makeSmoothed(frame.pictures);
    detector.detect(frame.pictures, frame.spots);
    detector.splitElongated(frame.spots, pixelNoise);
}

bool FramePrefetch::findWaiting(std::unique_lock<std::mutex>& lock) {
    // The newest first: the consumer comes to the oldest soon and would
    // wait for it.
    for (size_t k = head_; k > tail_; --k) {
        PreparedFrame& frame = ring_[(k - 1) % ring_.size()];
        if (frame.stage != Stage::kDecoded) continue;
        // Taken on: neither the consumer nor the reader touches it until
        // it is ready.
        frame.stage = Stage::kFinding;
        lock.unlock();
        reader_.find(frame, pixelNoise_);
        lock.lock();
        frame.stage = Stage::kReady;
        changed_.notify_all();
        return true;
    }
    return false;
}

void FramePrefetch::run() {
    std::unique_lock lock(mutex_);
    for (int64_t index = first_; index < end_; index += step_) {
        // While the ring is full, the reader finds the spots of the frames
        // waiting in it.
        while (!stopping_ && head_ - tail_ >= ring_.size())
            if (!findWaiting(lock)) changed_.wait(lock);
        if (stopping_) break;
        // The slot is the reader's alone until head_ moves past it.
        PreparedFrame& frame = ring_[head_ % ring_.size()];
        lock.unlock();
        const Status read = source_.readLevels(index, frame.grey);
        lock.lock();
        if (!read && read.fatal()) {
            status_ = read;
            break;
        }
        frame.index = index;
        frame.status = read;
        frame.stage = read ? Stage::kDecoded : Stage::kReady;
        ++head_;
        changed_.notify_all();
    }
    // The frames left in the ring still want their spots.
    while (!stopping_ && findWaiting(lock)) {
    }
    finished_ = true;
    changed_.notify_all();
}

PreparedFrame* FramePrefetch::next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return head_ > tail_ || finished_; });
    if (head_ == tail_) return nullptr;
    PreparedFrame& frame = ring_[tail_ % ring_.size()];
    if (frame.stage == Stage::kDecoded) {
        frame.stage = Stage::kFinding;
        lock.unlock();
        consumer_.find(frame, pixelNoise_);
        lock.lock();
        frame.stage = Stage::kReady;
    }
    while (frame.stage != Stage::kReady) {
        // The reader is finding this frame's spots: rather than wait, find
        // those of a later frame nobody has taken on.
        PreparedFrame* later = nullptr;
        for (size_t k = tail_ + 1; k < head_ && later == nullptr; ++k)
            if (ring_[k % ring_.size()].stage == Stage::kDecoded) later = &ring_[k % ring_.size()];
        if (later == nullptr) {
            changed_.wait(lock);
            continue;
        }
        later->stage = Stage::kFinding;
        lock.unlock();
        consumer_.find(*later, pixelNoise_);
        lock.lock();
        later->stage = Stage::kReady;
        changed_.notify_all();
    }
    return &frame;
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
