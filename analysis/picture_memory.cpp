#include "analysis/picture_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

namespace halvex {

namespace {

size_t roundUp(size_t bytes, size_t unit) { return (bytes + unit - 1) / unit * unit; }

// Maps `bytes` (a multiple of kHugePage) at an address that is a multiple
// of kHugePage, so that every huge page of it can be one; nullptr if the
// system has no memory to give.
void* mapAligned(size_t bytes) {
    void* raw = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = uintptr_t(raw), aligned = roundUp(start, kHugePage);
    if (aligned > start) munmap(raw, aligned - start);
    const uintptr_t end = start + bytes + kHugePage, used = aligned + bytes;
    if (end > used) munmap(reinterpret_cast<void*>(used), end - used);
    void* block = reinterpret_cast<void*>(aligned);
    // Only advice: where the system has no huge pages to give, the block
    // is mapped page by page as any other.
    madvise(block, bytes, MADV_HUGEPAGE);
    return block;
}

class PictureAllocator : public cv::MatAllocator {
public:
    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, size_t* step,
                           cv::AccessFlag flags, cv::UMatUsageFlags usage) const override {
        const cv::MatAllocator* plain = cv::Mat::getStdAllocator();
        // The block's size as the plain allocator works it out, but only
        // for a block that is allocated here and laid out densely.
        size_t total = CV_ELEM_SIZE(type);
        for (int i = dims - 1; i >= 0; --i) total *= size_t(sizes[i]);
        if (data != nullptr || total < kLeastHugeBlock)
            return plain->allocate(dims, sizes, type, data, step, flags, usage);
        void* block = take(total);
        if (block == nullptr) return plain->allocate(dims, sizes, type, data, step, flags, usage);
        if (step != nullptr) {
            size_t stride = CV_ELEM_SIZE(type);
            for (int i = dims - 1; i >= 0; --i) {
                step[i] = stride;
                stride *= size_t(sizes[i]);
            }
        }
        cv::UMatData* u = new cv::UMatData(this);
        u->data = u->origdata = static_cast<uchar*>(block);
        u->size = total;
        return u;
    }

    bool allocate(cv::UMatData* u, cv::AccessFlag, cv::UMatUsageFlags) const override { return u != nullptr; }

    void deallocate(cv::UMatData* u) const override {
        if (u == nullptr) return;
        give(u->origdata, u->size);
        delete u;
    }

    // The first scope puts this allocator in place of the one before; the
    // last one puts that back, however scopes on several threads
    // interleave, and returns the kept blocks to the system.
    void open() {
        std::lock_guard lock(mutex_);
        if (scopes_++ > 0) return;
        previous_ = cv::Mat::getDefaultAllocator();
        cv::Mat::setDefaultAllocator(this);
    }
    void close() {
        std::lock_guard lock(mutex_);
        if (--scopes_ > 0) return;
        cv::Mat::setDefaultAllocator(previous_);
        for (const auto& [bytes, block] : kept_) munmap(block, bytes);
        kept_.clear();
    }

private:
    void* take(size_t total) const {
        const size_t bytes = roundUp(total, kHugePage);
        {
            // The block freed last first: its pages are the likeliest to
            // be in the caches still.
            std::lock_guard lock(mutex_);
            for (auto it = kept_.rbegin(); it != kept_.rend(); ++it)
                if (it->first == bytes) {
                    void* block = it->second;
                    kept_.erase(std::next(it).base());
                    return block;
                }
        }
        return mapAligned(bytes);
    }
    void give(void* block, size_t total) const {
        const size_t bytes = roundUp(total, kHugePage);
        std::lock_guard lock(mutex_);
        if (scopes_ > 0)
            kept_.emplace_back(bytes, block);
        else
            munmap(block, bytes);
    }

    mutable std::mutex mutex_;
    mutable std::vector<std::pair<size_t, void*>> kept_;  // (mapped bytes, block), free
    int scopes_ = 0;
    cv::MatAllocator* previous_ = nullptr;  // the default before the first scope
};

// Never destroyed: a picture made in a scope may be freed after it ends,
// even at the program's exit.
PictureAllocator& allocator() {
    static PictureAllocator* const one = new PictureAllocator;
    return *one;
}

}  // namespace

PictureMemoryScope::PictureMemoryScope() {
    if (kInstalls) allocator().open();
}

PictureMemoryScope::~PictureMemoryScope() {
    if (kInstalls) allocator().close();
}

}  // namespace halvex
