// Compressed AVI files: frames are decoded and handed on as 24-bit rows,
// bottom row first, frame-exact by index.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "tests/video/video_fixture.h"
#include "video/avi_file_source.h"

namespace halvex {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// Each frame a vertical ramp (brighter downwards) lifted by 5 per frame.
int ramp(int frame, int row) { return 30 + 5 * frame + row; }
// Flat frames 5 levels apart.
int flat(int frame, int) { return 40 + 5 * frame; }

// Mean of the blue bytes of one stored row of a 24-bit DIB.
double rowMean(const FrameDib& d, int storedRow) {
    const size_t rowBytes = (size_t(d.width()) * 3 + 3) / 4 * 4;
    const uint8_t* row = d.data + 40 + rowBytes * storedRow;
    double sum = 0;
    for (int x = 0; x < d.width(); ++x) sum += row[3 * x];
    return sum / d.width();
}

class CompressedAvi : public ::testing::Test {
protected:
    std::string write(const char* codec, uint32_t tag, int frames, int gop, int (*luma)(int, int)) {
        const test::Encoded e = test::encodeGrey(codec, kWidth, kHeight, frames, gop, luma);
        if (e.packets.size() != size_t(frames)) return {};
        AviFormat f;
        f.width = kWidth;
        f.height = kHeight;
        f.bitCount = 24;
        f.compression = tag;
        return dir.write(std::string(codec) + ".avi", makeAvi(f, e.packets, e.keyFrames));
    }
    void expectFrame(uint32_t k, double expectedMean) {
        SCOPED_TRACE(k);
        ASSERT_EQ(source.getAviFrame(k), 0);
        const FrameDib d = source.currentFrame();
        ASSERT_TRUE(d);
        EXPECT_EQ(d.bitCount(), 24);
        EXPECT_EQ(d.compression(), 0u);
        EXPECT_EQ(d.width(), kWidth);
        EXPECT_EQ(d.height(), kHeight);
        EXPECT_EQ(d.size, 40u + kWidth * 3 * kHeight);
        double mean = 0;
        for (int r = 0; r < kHeight; ++r) mean += rowMean(d, r) / kHeight;
        EXPECT_NEAR(mean, expectedMean, 2.0);
    }

    test::ScratchDir dir;
    AviFileSource source;
    std::ostringstream diag;
};

TEST_F(CompressedAvi, MotionJpegDecodesBottomRowFirstByIndex) {
    const std::string path = write("mjpeg", fourcc("MJPG"), 12, 1, ramp);
    ASSERT_FALSE(path.empty()) << "libavcodec's mjpeg encoder is missing";
    const Status opened = source.openAviFile(path, diag);
    ASSERT_TRUE(opened.ok()) << opened.message() << source.detail();
    EXPECT_EQ(diag.str().find("can not handle compressed"), std::string::npos);
    EXPECT_EQ(source.pixelOffset(), 40u);
    // Stored row 0 is the picture's bottom row, the brightest.
    const FrameDib first = source.firstFrame();
    ASSERT_TRUE(first);
    EXPECT_NEAR(rowMean(first, 0), ramp(0, kHeight - 1), 2.0);
    EXPECT_NEAR(rowMean(first, kHeight - 1), ramp(0, 0), 2.0);
    // Mean of a ramp frame: its middle.
    auto mean = [](int k) { return ramp(k, 0) + (kHeight - 1) / 2.0; };
    for (const uint32_t k : {7u, 2u, 7u, 11u, 0u, 1u, 2u, 3u}) expectFrame(k, mean(k));
}

TEST_F(CompressedAvi, Mpeg4WithBFramesIsFrameExact) {
    const std::string path = write("mpeg4", fourcc("FMP4"), 30, 10, flat);
    ASSERT_FALSE(path.empty()) << "libavcodec's mpeg4 encoder is missing";
    const Status opened = source.openAviFile(path, diag);
    ASSERT_TRUE(opened.ok()) << opened.message() << source.detail();
    // Limited-range luma comes back stretched to full range.
    auto grey = [](int k) { return (flat(k, 0) - 16) * 255.0 / 219.0; };
    for (const uint32_t k : {7u, 2u, 7u, 25u, 13u, 29u, 10u, 9u}) expectFrame(k, grey(int(k)));
    // Sequential playback, wrapping around twice.
    for (uint32_t tick = 0; tick < 60; ++tick) {
        expectFrame(tick % 30, grey(int(tick % 30)));
        source.releaseAviFrame(tick % 30);
    }
}

TEST_F(CompressedAvi, EmptyChunksRepeatThePictureBeforeThem) {
    // As `ffmpeg -c copy` writes an MP4 into an AVI at twice its rate: every
    // picture followed by an empty chunk, the index counting both.
    const test::Encoded e = test::encodeGrey("mpeg4", kWidth, kHeight, 20, 10, flat);
    ASSERT_EQ(e.packets.size(), 20u) << "libavcodec's mpeg4 encoder is missing";
    std::vector<std::vector<uint8_t>> chunks;
    std::vector<bool> keys;
    for (size_t i = 0; i < e.packets.size(); ++i) {
        chunks.push_back(e.packets[i]);
        keys.push_back(e.keyFrames[i]);
        chunks.push_back({});
        keys.push_back(false);
    }
    AviFormat f;
    f.width = kWidth;
    f.height = kHeight;
    f.bitCount = 24;
    f.compression = fourcc("FMP4");
    const std::string path = dir.write("doubled.avi", makeAvi(f, chunks, keys));
    const Status opened = source.openAviFile(path, diag);
    ASSERT_TRUE(opened.ok()) << opened.message() << source.detail();
    EXPECT_EQ(source.frameCount(), 40u);
    EXPECT_NE(diag.str().find("Total Video Frames = 40, "), std::string::npos) << diag.str();
    auto grey = [](uint32_t k) { return (flat(int(k / 2), 0) - 16) * 255.0 / 219.0; };
    for (const uint32_t k : {15u, 14u, 39u, 0u, 21u, 20u, 1u}) expectFrame(k, grey(k));
    for (uint32_t tick = 0; tick < 80; ++tick) {
        expectFrame(tick % 40, grey(tick % 40));
        source.releaseAviFrame(tick % 40);
    }
}

}  // namespace
}  // namespace halvex
