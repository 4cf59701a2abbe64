// The file half of a frame tick: getAviFrame, convertDibToFrame, the 7 x 7
// smoothing of the whole 640 x 482 frame and releaseAviFrame, on a 640 x 480
// synthetic clip of each depth. Goal: well under 0.5 ms per tick.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "tools/synthetic_clip.h"
#include "video/avi_file_source.h"
#include "video/convert_dib_to_frame.h"

namespace {

// The benchmarks below ask for frames 3 and 7 by number, so this count has to stay above 7.
constexpr uint32_t kFrames = 50;

// One clip per depth, written once into a scratch folder removed at exit.
class Clips {
public:
    ~Clips() {
        // Passing an error code keeps a failed removal from throwing out of a destructor; an empty
        // dir_ means no folder was made, so nothing is deleted.
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    std::string path(uint16_t depth) {
        if (dir_.empty()) {
            std::string pattern = (std::filesystem::temp_directory_path() / "halvex-bench-XXXXXX").string();
            // mkdtemp overwrites the six X's in place, so it needs a writable string, and dir_ is
            // set only once the folder exists.
            if (mkdtemp(pattern.data())) dir_ = pattern;
        }
        // The library calls a benchmark function several times while it settles the iteration
        // count and for each repetition; the map lets those calls share one file per depth.
        auto it = paths_.find(depth);
        if (it != paths_.end()) return it->second;
        halvex::ClipOptions options;
        options.frames = kFrames;
        options.depth = depth;
        const std::string avi = dir_ + "/clip" + std::to_string(depth) + ".avi";
        // A failed write returns an empty path and leaves the map alone, so a later call tries
        // again; open() turns the empty path into a skipped benchmark.
        if (!halvex::writeClip(options, avi, dir_ + "/clip.csv").ok()) return {};
        return paths_[depth] = avi;
    }

private:
    std::string dir_;
    std::map<uint16_t, std::string> paths_;
};

Clips& clips() {
    // Built on first use and destroyed at normal exit, which is when the folder goes.
    static Clips c;
    return c;
}

struct Tick {
    halvex::AviFileSource source;
    std::vector<uint8_t> frameBuffer = std::vector<uint8_t>(640 * 482, 0);
    // The image wraps frameBuffer without copying, so blurring it changes the bytes that
    // conversion wrote. The buffer must be declared first and never resized, or this pointer
    // dangles.
    cv::Mat frameImage{482, 640, CV_8U, frameBuffer.data()};
    halvex::ConvertScratch scratch;

    bool open(benchmark::State& state) {
        const std::string path = clips().path(uint16_t(state.range(0)));
        std::ostringstream diag;
        if (path.empty() || !source.openAviFile(path, diag).ok()) {
            state.SkipWithError("cannot write or open the clip");
            return false;
        }
        return true;
    }
    void take(uint32_t k) {
        source.getAviFrame(k);
        const halvex::FrameDib current = source.currentFrame();
        // With no current frame the conversion is skipped and the buffer keeps its previous
        // contents.
        if (current) {
            halvex::convertDibToFrame(current, source.firstFrame(), source.pixelOffset(), frameBuffer.data(),
                                      scratch);
        }
    }
};

// Playback: a new frame every tick.
void BM_FileTick(benchmark::State& state) {
    Tick t;
    if (!t.open(state)) return;
    uint32_t k = 0;
    for (auto _ : state) {
        t.take(k);
        // The release follows take(), because the conversion in there still reads the fetched
        // frame.
        t.source.releaseAviFrame(k);
        cv::GaussianBlur(t.frameImage, t.frameImage, {7, 7}, 0, 0, cv::BORDER_REPLICATE);
        // Playback loops: with 50 frames, k goes from 49 back to 0.
        k = (k + 1) % t.source.frameCount();
        benchmark::DoNotOptimize(t.frameBuffer.data());
    }
}

// Paused: the same frame every tick.
void BM_FileTickPaused(benchmark::State& state) {
    Tick t;
    if (!t.open(state)) return;
    for (auto _ : state) {
        t.take(7);
        t.source.releaseAviFrame(7);
        cv::GaussianBlur(t.frameImage, t.frameImage, {7, 7}, 0, 0, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(t.frameBuffer.data());
    }
}

// The parts: fetching a frame, and converting it.
void BM_GetAviFrame(benchmark::State& state) {
    Tick t;
    if (!t.open(state)) return;
    uint32_t k = 0;
    for (auto _ : state) {
        t.source.getAviFrame(k);
        t.source.releaseAviFrame(k);
        k = (k + 1) % t.source.frameCount();
    }
}

void BM_ConvertDibToFrame(benchmark::State& state) {
    Tick t;
    if (!t.open(state)) return;
    // Fetched once outside the timing and kept unreleased, since the loop reads current on each
    // pass.
    t.source.getAviFrame(3);
    const halvex::FrameDib current = t.source.currentFrame();
    for (auto _ : state) {
        halvex::convertDibToFrame(current, t.source.firstFrame(), t.source.pixelOffset(),
                                  t.frameBuffer.data(), t.scratch);
        benchmark::DoNotOptimize(t.frameBuffer.data());
    }
}

void depths(benchmark::internal::Benchmark* b) {
    // Each depth arrives in open() as state.range(0).
    for (const int depth : {8, 16, 24, 32}) b->Arg(depth);
    b->ArgName("bits")->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true);
}

BENCHMARK(BM_FileTick)->Apply(depths);
BENCHMARK(BM_FileTickPaused)->Apply(depths);
BENCHMARK(BM_GetAviFrame)->Apply(depths);
BENCHMARK(BM_ConvertDibToFrame)->Apply(depths);

}  // namespace
