#pragma once
// Work on a few independent frames split over the two threads a run has.
#include <cstddef>
#include <thread>

namespace halvex {

// Runs work(i, worker) for every i below `count`: the even ones on the
// calling thread (worker 0), the odd ones on a helper thread (worker 1),
// each worker's in increasing order. Returns when all are done.
template <typename Work>
void onTwoThreads(size_t count, Work work) {
    auto run = [&](size_t worker) {
        for (size_t i = worker; i < count; i += 2) work(i, worker);
    };
    if (count < 2) {
        run(0);
        return;
    }
    std::thread helper(run, size_t(1));
    run(0);
    helper.join();
}

}  // namespace halvex
