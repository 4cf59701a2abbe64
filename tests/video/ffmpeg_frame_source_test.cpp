// Video files through FFmpeg as native grey pictures: sequential reading,
// random access by index in both directions, empty chunks that repeat the
// picture before them, other containers, and refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "tests/video/video_fixture.h"
#include "video/ffmpeg_frame_source.h"
#include "video/open_frame_source.h"

namespace halvex {
namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 64;
constexpr int kFrames = 40;

// Each frame a vertical ramp lifted by 4 per frame: frames are told apart by
// their mean grey.
int ramp(int frame, int row) { return 20 + 4 * frame + row; }
double expectedMean(int frame) { return 20 + 4 * frame + (kHeight - 1) / 2.0; }
// MPEG-4 stores video-range luma (16..235), which grey pictures stretch to
// 0..255; MJPEG stores the full range.
double expectedGrey(int frame, bool videoRange) {
    const double y = expectedMean(frame);
    return videoRange ? (y - 16) * 255.0 / 219.0 : y;
}

double meanOf(const cv::Mat& m) { return cv::mean(m)[0]; }

class FfmpegSource : public ::testing::Test {
protected:
    // An AVI of `codec` frames; the frames listed in `dropped` are stored as
    // empty chunks.
    std::string writeAvi(const char* codec, uint32_t tag, int gop, const std::vector<int>& dropped = {}) {
        test::Encoded e = test::encodeGrey(codec, kWidth, kHeight, kFrames, gop, ramp);
        if (e.packets.size() != size_t(kFrames)) return {};
        for (int k : dropped) e.packets[size_t(k)].clear();
        AviFormat f;
        f.width = kWidth;
        f.height = kHeight;
        f.bitCount = 24;
        f.compression = tag;
        return dir.write(std::string(codec) + ".avi", makeAvi(f, e.packets, e.keyFrames));
    }
    static std::vector<uint8_t> bytesOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Reads every frame in order. Those given must run from frame 0 on, each
    // with its own picture; each refused must be named by its number.
    // Returns how many are given, and the first refusal's text.
    int readablePrefix(FrameSource& source, std::string& firstRefusal) {
        int readable = 0;
        for (int k = 0; k < kFrames; ++k) {
            const Status s = source.readGrey(k, grey);
            if (s.ok()) {
                EXPECT_EQ(readable, k) << "frames after a missing one do not come back";
                EXPECT_NEAR(meanOf(grey), expectedMean(k), 2.0) << k;
                ++readable;
                continue;
            }
            EXPECT_NE(s.message().find("frame " + std::to_string(k)), std::string::npos) << s.message();
            if (k == readable) firstRefusal = s.message();
        }
        return readable;
    }
    std::unique_ptr<FrameSource> open(const std::string& path) {
        Status status;
        auto s = openFrameSource(path, status);
        EXPECT_TRUE(status.ok()) << status.message();
        return s;
    }

    test::ScratchDir dir;
    cv::Mat grey;
};

constexpr uint32_t fourcc(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

TEST_F(FfmpegSource, ReadsEveryFrameInOrderAndByJumps) {
    for (const auto& [codec, tag] :
         {std::pair{"mjpeg", fourcc('M', 'J', 'P', 'G')}, std::pair{"mpeg4", fourcc('F', 'M', 'P', '4')}}) {
        SCOPED_TRACE(codec);
        const std::string path = writeAvi(codec, tag, 8);
        ASSERT_FALSE(path.empty());
        auto source = open(path);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->info().width, kWidth);
        EXPECT_EQ(source->info().height, kHeight);
        EXPECT_EQ(source->info().frameCount, kFrames);
        for (int k = 0; k < kFrames; ++k) {
            ASSERT_TRUE(source->readGrey(k, grey).ok()) << k;
            ASSERT_EQ(grey.cols, kWidth);
            EXPECT_NEAR(meanOf(grey), expectedGrey(k, codec == std::string("mpeg4")), 2.0) << k;
            // Top row first: the ramp grows downwards.
            EXPECT_LT(cv::mean(grey.row(2))[0], cv::mean(grey.row(kHeight - 3))[0]);
        }
        // Backwards, far forwards, and the wrap to the first frame.
        for (int k : {5, 33, 2, 39, 0, 17, 18, 30}) {
            ASSERT_TRUE(source->readGrey(k, grey).ok()) << k;
            EXPECT_NEAR(meanOf(grey), expectedGrey(k, codec == std::string("mpeg4")), 2.0) << k;
        }
        EXPECT_FALSE(source->readGrey(kFrames, grey).ok());
        EXPECT_FALSE(source->readGrey(-1, grey).ok());
    }
}

TEST_F(FfmpegSource, EmptyChunksRepeatThePictureBeforeThem) {
    const std::vector<int> dropped = {3, 4, 11, 39};
    const std::string path = writeAvi("mjpeg", fourcc('M', 'J', 'P', 'G'), 1, dropped);
    ASSERT_FALSE(path.empty());
    auto expectedFor = [&](int k) {
        while (std::find(dropped.begin(), dropped.end(), k) != dropped.end()) --k;
        return expectedMean(k);
    };
    auto source = open(path);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->info().frameCount, kFrames);
    for (int k = 0; k < kFrames; ++k) {
        ASSERT_TRUE(source->readGrey(k, grey).ok()) << k;
        EXPECT_NEAR(meanOf(grey), expectedFor(k), 2.0) << k;
    }
    for (int k : {4, 12, 3, 39, 1, 11}) {
        ASSERT_TRUE(source->readGrey(k, grey).ok()) << k;
        EXPECT_NEAR(meanOf(grey), expectedFor(k), 2.0) << k;
    }
}

TEST_F(FfmpegSource, OtherContainersAndRateOverride) {
    const std::string avi = writeAvi("mpeg4", fourcc('F', 'M', 'P', '4'), 8);
    ASSERT_FALSE(avi.empty());
    for (const char* ext : {"mkv", "mp4"}) {
        SCOPED_TRACE(ext);
        const std::string out = dir.path(std::string("copy.") + ext);
        const std::string cmd =
            "ffmpeg -loglevel error -y -fflags +genpts -i '" + avi + "' -c copy '" + out + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << "the ffmpeg tool is part of the installed packages";
        Status status;
        auto source = openFrameSource(out, status, SourceOptions{12.5});
        ASSERT_TRUE(source) << status.message();
        EXPECT_EQ(source->info().frameCount, kFrames);
        EXPECT_DOUBLE_EQ(source->info().fps, 12.5);
        for (int k : {0, 1, 2, 25, 7, 39}) {
            ASSERT_TRUE(source->readGrey(k, grey).ok()) << k;
            EXPECT_NEAR(meanOf(grey), expectedGrey(k, true), 2.0) << k;
        }
        EXPECT_NE(source->particulars().find("Total Video Frames = 40, Length = 3 sec."), std::string::npos)
            << source->particulars();
    }
}

TEST_F(FfmpegSource, ACutRecordingReportsItsMissingFramesByNumber) {
    const std::string avi = writeAvi("mjpeg", fourcc('M', 'J', 'P', 'G'), 1);
    ASSERT_FALSE(avi.empty());
    const std::string whole = dir.path("whole.mp4");
    const std::string cmd =
        "ffmpeg -loglevel error -y -i '" + avi + "' -c copy -movflags +faststart '" + whole + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // Keep the index at the front and about half of the pictures.
    std::vector<uint8_t> bytes = bytesOf(whole);
    bytes.resize(bytes.size() * 6 / 10);
    const std::string cut = dir.write("cut.mp4", bytes);
    auto source = open(cut);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->info().frameCount, kFrames);
    std::string firstRefusal;
    const int readable = readablePrefix(*source, firstRefusal);
    EXPECT_GT(readable, 5);
    EXPECT_LT(readable, kFrames);
}

// An AVI cut while it was written (the camera's program stopped, the disk
// filled) keeps the frame count of its header but loses its index, the rest
// of its pictures and half of the one the cut runs through. Those frames are
// not dropped ones: each is a failure by its number, the half picture too,
// never a picture made up from what came before.
TEST_F(FfmpegSource, ACutAviGivesNoPictureItDoesNotHold) {
    const std::string avi = writeAvi("mjpeg", fourcc('M', 'J', 'P', 'G'), 1);
    ASSERT_FALSE(avi.empty());
    std::vector<uint8_t> bytes = bytesOf(avi);
    // Cut through the middle of the picture stored around 60 % of the file.
    size_t chunk = bytes.size() * 6 / 10;
    while (chunk > 0 && std::memcmp(&bytes[chunk], "00dc", 4) != 0) --chunk;
    ASSERT_GT(chunk, 0u);
    const uint32_t size = uint32_t(bytes[chunk + 4]) | uint32_t(bytes[chunk + 5]) << 8 |
                          uint32_t(bytes[chunk + 6]) << 16 | uint32_t(bytes[chunk + 7]) << 24;
    ASSERT_LT(chunk + 8 + size, bytes.size());
    bytes.resize(chunk + 8 + size / 2);
    auto source = open(dir.write("cut.avi", bytes));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->info().frameCount, kFrames);
    std::string firstRefusal;
    const int readable = readablePrefix(*source, firstRefusal);
    EXPECT_NE(firstRefusal.find("damaged"), std::string::npos) << "the half picture: " << firstRefusal;
    EXPECT_GT(readable, 10);
    EXPECT_LT(readable, 30);
    // Back to a picture it holds, and again to the one it lost half of.
    ASSERT_TRUE(source->readGrey(readable / 2, grey).ok());
    EXPECT_NEAR(meanOf(grey), expectedMean(readable / 2), 2.0);
    EXPECT_FALSE(source->readGrey(readable, grey).ok());
}

TEST_F(FfmpegSource, RefusesWhatIsNoVideo) {
    const std::string empty = dir.write("empty.mp4", {});
    const std::string text = dir.write("notes.mov", std::vector<uint8_t>(4000, 'x'));
    // A microscope maker's own format says what to do instead.
    const std::string nd2 = dir.write("cells.ND2", std::vector<uint8_t>(4000, 'x'));
    for (const std::string& path : {empty, text, dir.path("missing.mkv"), nd2}) {
        Status status;
        EXPECT_FALSE(openFrameSource(path, status)) << path;
        EXPECT_FALSE(status.ok());
        EXPECT_NE(status.message().find(path), std::string::npos) << status.message();
        EXPECT_EQ(status.message().find("export the recording as a TIFF stack") != std::string::npos,
                  path == nd2)
            << status.message();
    }
}

// Lossless video of more than 8 bits (FFV1 with 16- or 12-bit grey, as some
// labs keep camera data): readLevels gives the stream's own levels exactly,
// by sequence and by jumps, mixed with readGrey; 8-bit video gives grey.
TEST_F(FfmpegSource, WideVideoGivesItsOwnLevels) {
    for (const int bits : {16, 12, 8}) {
        SCOPED_TRACE(::testing::Message() << bits << " bits");
        const int top = (1 << bits) - 1;
        auto level = [&](int frame, int row, int col) {
            return (frame * 997 + row * 131 + col * 17) % (top + 1);
        };
        std::vector<uint8_t> raw;
        for (int k = 0; k < 12; ++k)
            for (int r = 0; r < kHeight; ++r)
                for (int c = 0; c < kWidth; ++c) {
                    const int v = level(k, r, c);
                    raw.push_back(uint8_t(v & 0xff));
                    if (bits > 8) raw.push_back(uint8_t(v >> 8));
                }
        const std::string rawPath = dir.write("levels.raw", raw);
        const std::string out = dir.path("levels" + std::to_string(bits) + ".mkv");
        const std::string format = bits == 16 ? "gray16le" : bits == 12 ? "gray12le" : "gray";
        const std::string cmd = "ffmpeg -loglevel error -y -f rawvideo -pix_fmt " + format + " -s " +
                                std::to_string(kWidth) + "x" + std::to_string(kHeight) + " -r 25 -i '" +
                                rawPath + "' -c:v ffv1 '" + out + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << "the ffmpeg tool is part of the installed packages";
        auto source = open(out);
        ASSERT_TRUE(source);
        cv::Mat levels;
        for (const int k : {0, 1, 2, 9, 4, 4, 11}) {
            ASSERT_TRUE(source->readLevels(k, levels).ok()) << k;
            ASSERT_EQ(levels.type(), bits > 8 ? CV_16UC1 : CV_8UC1);
            int wrong = 0;
            for (int r = 0; r < kHeight; ++r)
                for (int c = 0; c < kWidth; ++c) {
                    const int got = bits > 8 ? levels.at<uint16_t>(r, c) : levels.at<uint8_t>(r, c);
                    wrong += got != level(k, r, c);
                }
            EXPECT_EQ(wrong, 0) << "frame " << k;
            // The grey picture of the same frame, in between.
            ASSERT_TRUE(source->readGrey(k, grey).ok()) << k;
            ASSERT_EQ(grey.type(), CV_8UC1);
            EXPECT_NEAR(grey.at<uint8_t>(5, 7), 255.0 * level(k, 5, 7) / top, 1.5) << k;
        }
    }
}

}  // namespace
}  // namespace halvex
