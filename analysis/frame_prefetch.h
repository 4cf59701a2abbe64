#pragma once
// Decodes frames on a thread of their own, a few frames ahead of the
// consumer, and finds their spots there or on the consumer's thread,
// whichever is free: a frame's spots depend on that frame alone, so either
// thread may find them, while decoding and linking keep their order. When
// decoding is the slower half, the consumer finds the spots of the frames it
// takes; when linking is, the decoding thread finds them for the frames
// waiting in the ring. The ring's pictures are reused (nothing is allocated
// per frame once it is full).
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "analysis/contrast_maker.h"
#include "analysis/noise_follow.h"
#include "analysis/pixel_defects.h"
#include "analysis/spot.h"
#include "analysis/spot_detector.h"
#include "base/status.h"
#include "video/frame_source.h"

namespace halvex {

struct PreparedFrame {
    int64_t index = 0;
    Status status;  // a frame that could not be read: its pictures and spots are stale
    cv::Mat grey;   // at the source's own depth (FrameSource::readLevels)
    ContrastPictures pictures;
    // The factor this frame's threshold and pixel noise were scaled by, as
    // its noise has moved from the first frames' (NoiseFollower).
    double noiseScale = 1.0;
    // Found with SpotDetector::detect, then splitElongated.
    std::vector<Spot> spots;

    enum class Stage { kDecoded, kFinding, kReady };
    Stage stage = Stage::kReady;
};

class FramePrefetch {
public:
    // Reads frames first, first + step, ... below `end` from `source`, which
    // nothing else may use until this object is gone, mends `defects` in
    // each (which must outlive this object), and finds their spots with
    // `settings` (pixelNoise for the elongated spots' splits). With a
    // `noiseReference` above 0 (the meanPixelStep of the frames the
    // threshold was set on), each frame's threshold and pixel noise are
    // scaled as a NoiseFollower says, in the frames' order.
    FramePrefetch(FrameSource& source, int64_t first, int64_t step, int64_t end,
                  const DetectorSettings& settings, double pixelNoise, const PixelDefects& defects,
                  double noiseReference = 0, size_t depth = 8);
    ~FramePrefetch();
    FramePrefetch(const FramePrefetch&) = delete;
    FramePrefetch& operator=(const FramePrefetch&) = delete;

    // The next frame in order with its spots, the consumer's until
    // release(); nullptr when the frames are done or a read failed for good
    // (see status()). A frame that alone could not be read comes with its
    // failure in `status`.
    PreparedFrame* next();
    // Hands the frame of the last next() back for reuse.
    void release();
    // The failure that ended the reading, if any.
    Status status();

private:
    // One thread's means of finding spots.
    struct Finder {
        ContrastMaker maker;
        SpotDetector detector;
        double scale = 1.0;  // of the settings `detector` has now
        void find(PreparedFrame& frame, const DetectorSettings& settings, double pixelNoise);
    };
    void run();
    // A decoded frame from slot `from` on (counted as head_ and tail_ are)
    // that nobody has taken on, the newest or the oldest; nullptr when
    // there is none. Called locked.
    PreparedFrame* waiting(size_t from, bool newestFirst);
    // Finds `frame`'s spots with `finder`. Called locked; unlocks while it
    // works.
    void findSpots(std::unique_lock<std::mutex>& lock, Finder& finder, PreparedFrame& frame);

    FrameSource& source_;
    const int64_t first_, step_, end_;
    const DetectorSettings settings_;
    const double pixelNoise_;
    const PixelDefects& defects_;
    NoiseFollower follower_;  // the reader's alone
    Finder reader_, consumer_;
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
