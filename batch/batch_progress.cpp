/*
 * Turns a run's counters into the closing summary and a one-line progress bar. The format
 * functions depend only on their arguments, while BatchProgress owns the clock and writes to the
 * terminal. A frame count passes two filters before it is drawn: update lets multiples of 16
 * through, then redraw drops those too soon after the last draw. Without a terminal nothing is
 * written, yet finish still returns the elapsed time.
 */
#include "batch/batch_progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace halvex {

namespace {

constexpr int kBarWidth = 30;
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);

}  // namespace

std::string formatSummary(const BatchSummary& s) {
    const double fps = s.seconds > 0 ? s.frames / s.seconds : 0.0;
    char line[256];
    std::snprintf(line, sizeof line,
                  "%u frames, %u tracked frames, %u tracks, %llu particles, %.0f frames per second", s.frames,
                  s.trackedFrames, s.tracks, static_cast<unsigned long long>(s.particles), fps);
    return line;
}

std::string formatProgress(uint32_t done, uint32_t total, double fps) {
    const uint32_t shownDone = std::min(done, total);
    // The product needs 64 bits for very large frame counts. For 120 of 250 frames it gives 3600 /
    // 250 = 14 marks and 16 dots; a total of 0 shows a full bar instead of dividing by zero.
    const int filled = total ? int(uint64_t(shownDone) * kBarWidth / total) : kBarWidth;
    std::string bar(size_t(filled), '#');
    bar.append(size_t(kBarWidth - filled), '.');
    char tail[160];
    if (fps > 0) {
        // Rounded up, so 130 frames left at 812 fps show one second, not zero.
        const uint64_t left = uint64_t(std::ceil((total - shownDone) / fps));
        std::snprintf(tail, sizeof tail, "] %u/%u frames, %.0f fps, %llu:%02llu:%02llu left", shownDone,
                      total, fps, static_cast<unsigned long long>(left / 3600),
                      static_cast<unsigned long long>(left / 60 % 60),
                      static_cast<unsigned long long>(left % 60));
    } else {
        std::snprintf(tail, sizeof tail, "] %u/%u frames", shownDone, total);
    }
    return "[" + bar + tail;
}

// lastDraw_ starts as a copy of start_, so no bar appears in the first 200 ms; start_ has to stay
// declared before it.
BatchProgress::BatchProgress(std::FILE* out, uint32_t total)
    : out_(out),
      total_(total),
      enabled_(out != nullptr && isatty(fileno(out))),
      start_(std::chrono::steady_clock::now()),
      lastDraw_(start_) {}

void BatchProgress::redraw(uint32_t done) {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastDraw_ < kRedrawEvery) return;
    lastDraw_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const std::string text = formatProgress(done, total_, seconds > 0 ? done / seconds : 0.0);
    // Carriage return and "erase to the end of the line": the bar stays on one line.
    std::fprintf(out_, "\r%s\x1b[K", text.c_str());
    std::fflush(out_);
}

void BatchProgress::clearLine() {
    if (!enabled_) return;
    std::fputs("\r\x1b[K", out_);
    std::fflush(out_);
}

double BatchProgress::finish() {
    if (enabled_) {
        std::fputs("\r\x1b[K", out_);
        std::fflush(out_);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

}  // namespace halvex
