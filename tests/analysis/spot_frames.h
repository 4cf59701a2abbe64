#pragma once
// Test pictures of Gaussian spots with known centres, and a frame source
// over pictures held in memory.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <opencv2/core.hpp>

#include "video/frame_source.h"

namespace halvex::testing {

struct TestSpot {
    double x = 0, y = 0;  // centre; pixel (c, r) is centred at (c, r)
    double sigma = 1.6;
    double contrast = 25;  // peak depth (dark) or height (bright), grey levels
};

struct Scene {
    int width = 160, height = 120;
    double level = 120;  // background grey at the left edge
    double slope = 0.2;  // grey levels per column: uneven lighting
    double noise = 0;    // Gaussian noise sigma
    bool bright = false;
    bool wide = false;  // 16-bit levels (CV_16UC1) instead of 8-bit
    uint64_t seed = 1;
};

// Each spot's light integrated over each pixel's square, so the picture is
// what a camera with square pixels records.
inline cv::Mat renderSpots(const Scene& scene, const std::vector<TestSpot>& spots) {
    std::vector<double> value(size_t(scene.width) * scene.height);
    for (int r = 0; r < scene.height; ++r)
        for (int c = 0; c < scene.width; ++c)
            value[size_t(r) * scene.width + c] = scene.level + scene.slope * c;
    for (const TestSpot& s : spots) {
        const int reach = int(std::ceil(5 * s.sigma));
        const double k = 1.0 / (std::sqrt(2.0) * s.sigma);
        // The integral of a unit-peak Gaussian over [c - 0.5, c + 0.5].
        auto cover = [&](double c, double centre) {
            return std::sqrt(M_PI / 2) * s.sigma *
                   (std::erf((c + 0.5 - centre) * k) - std::erf((c - 0.5 - centre) * k));
        };
        for (int r = std::max(0, int(s.y) - reach); r <= std::min(scene.height - 1, int(s.y) + reach); ++r)
            for (int c = std::max(0, int(s.x) - reach); c <= std::min(scene.width - 1, int(s.x) + reach);
                 ++c) {
                const double v = s.contrast * cover(c, s.x) * cover(r, s.y);
                value[size_t(r) * scene.width + c] += scene.bright ? v : -v;
            }
    }
    std::mt19937_64 random(scene.seed);
    std::normal_distribution<double> noise(0.0, scene.noise > 0 ? scene.noise : 1.0);
    cv::Mat grey(scene.height, scene.width, scene.wide ? CV_16UC1 : CV_8UC1);
    for (int r = 0; r < scene.height; ++r)
        for (int c = 0; c < scene.width; ++c) {
            double v = value[size_t(r) * scene.width + c];
            if (scene.noise > 0) v += noise(random);
            if (scene.wide)
                grey.at<uint16_t>(r, c) = uint16_t(std::clamp(std::lround(v), 0L, 65535L));
            else
                grey.at<uint8_t>(r, c) = uint8_t(std::clamp(std::lround(v), 0L, 255L));
        }
    return grey;
}

class MemoryFrameSource : public FrameSource {
public:
    explicit MemoryFrameSource(std::vector<cv::Mat> frames, double fps = 25.0) : frames_(std::move(frames)) {
        info_.width = frames_.empty() ? 0 : frames_[0].cols;
        info_.height = frames_.empty() ? 0 : frames_[0].rows;
        info_.frameCount = int64_t(frames_.size());
        info_.fps = fps;
        info_.kind = "memory";
    }
    const SourceInfo& info() const override { return info_; }
    Status readGrey(int64_t index, cv::Mat& grey) override {
        if (index < 0 || index >= int64_t(frames_.size()))
            return Status::failure("no frame " + std::to_string(index));
        frames_[size_t(index)].copyTo(grey);
        return {};
    }
    std::string particulars() const override { return "memory frames"; }

private:
    std::vector<cv::Mat> frames_;
    SourceInfo info_;
};

}  // namespace halvex::testing
