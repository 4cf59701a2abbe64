// Peak memory of a long tracked run: the engine on a looping synthetic clip
// with many particles coming and going, every tick tracked. The store is a
// fixed ring, so the peak after 20,000 ticks (four wraps of the ring) should
// equal the peak after 1,000.
// usage: bench_soak_memory [TRACKED_TICKS=20000]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/reliability/soak_run.h"

namespace {

// Peak resident set size in kB, as the kernel counts it (VmHWM).
long peakKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    const unsigned long ticks = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20000;
    halvex::soak::SoakRun run;
    std::printf("after set-up: VmHWM %ld kB\n", peakKb());
    const auto start = std::chrono::steady_clock::now();
    // The first tick resets the tracker; every later one tracks a frame.
    for (unsigned long t = 0, all = 0; t < ticks && all < 2 * ticks + 10; ++all) {
        const uint32_t before = run.engine().table().currentSlot;
        run.tick();
        if (run.engine().table().currentSlot == before) continue;
        ++t;
        if (t == 1000 || t == 5000 || t % 10000 == 0 || t == ticks)
            std::printf("after %6lu tracked ticks: VmHWM %ld kB, ring wrapped %u times\n", t, peakKb(),
                        run.wraps());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.2f ms per tracked tick (wall clock)\n", 1000.0 * seconds / double(ticks));
    return 0;
}
