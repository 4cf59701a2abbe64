/*
 * Checks the synthetic clip generator against itself and against the video reading path. A clip
 * built in memory from a set of options serves as the reference: its rendered pictures and truth
 * points are compared with files written from the same options, with pixel levels at the truth
 * positions, and with a second clip built alike. This works only because equal options, seed
 * included, give equal clips. Files go into a scratch folder and must be written successfully
 * before they are read back.
 */
#include "tools/synthetic_clip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/video/video_fixture.h"
#include "video/avi_file_source.h"
#include "video/convert_dib_to_frame.h"

namespace halvex {
namespace {

std::vector<uint8_t> rendered(const SyntheticClip& clip, uint32_t frame) {
    std::vector<uint8_t> grey(kClipWidth * kClipHeight);
    clip.render(frame, grey.data());
    return grey;
}

// Written at every depth, read back through the file source and converted by
// the frame loop's conversion, the clip gives its own pictures back exactly.
TEST(SyntheticClip, ReadsBackExactlyAtEveryDepth) {
    test::ScratchDir dir;
    for (const uint16_t depth : {8, 16, 24, 32}) {
        SCOPED_TRACE(depth);
        ClipOptions options;
        options.frames = 6;
        options.particles = 5;
        options.depth = depth;
        options.bright = depth == 16;  // the brightest greys 16 bits can carry
        options.seed = 7;
        const SyntheticClip clip(options);
        const Status clipWritten = writeClip(options, dir.path("clip.avi"), dir.path("clip.csv"));
        ASSERT_TRUE(clipWritten.ok()) << clipWritten.message();

        AviFileSource source;
        std::ostringstream diag;
        const Status opened = source.openAviFile(dir.path("clip.avi"), diag);
        ASSERT_TRUE(opened.ok()) << opened.message();
        EXPECT_EQ(source.frameCount(), 6u);
        // The buffer has two rows more than the 480 compared below, which are its first 480. The
        // literals 640 and 479 here and in the loop must agree with kClipWidth and kClipHeight.
        std::vector<uint8_t> frameBuffer(640 * 482, 0);
        ConvertScratch scratch;
        // Jumping back and forth, up to the last of the six frames, shows that a frame does not
        // depend on the one read before it.
        for (const uint32_t k : {3u, 0u, 5u, 1u}) {
            SCOPED_TRACE(k);
            ASSERT_EQ(source.getAviFrame(k), 0);
            // The conversion reads the source's current frame, so it has to come between
            // getAviFrame and releaseAviFrame.
            convertDibToFrame(source.currentFrame(), source.firstFrame(), source.pixelOffset(),
                              frameBuffer.data(), scratch);
            source.releaseAviFrame(k);
            const std::vector<uint8_t> picture = rendered(clip, k);
            size_t same = 0;
            for (int r = 0; r < kClipHeight; ++r) {  // stored row r shows display row 479 - r
                // Each row that matches in full adds 1. For r = 0, picture bytes 306560 to 307199
                // are compared with the buffer's first 640.
                same += std::equal(picture.begin() + (479 - r) * 640, picture.begin() + (480 - r) * 640,
                                   frameBuffer.begin() + r * 640);
            }
            EXPECT_EQ(same, size_t(kClipHeight));
        }
    }
}

TEST(SyntheticClip, TruthMarksTheParticlesInsideTheMaskRing) {
    for (const bool bright : {false, true}) {
        SCOPED_TRACE(bright ? "bright" : "dark");
        ClipOptions options;
        options.frames = 60;
        options.particles = 12;
        options.bright = bright;
        const SyntheticClip clip(options);
        for (uint32_t k = 0; k < options.frames; ++k) {
            const std::vector<uint8_t> picture = rendered(clip, k);
            for (const TruthPoint& t : clip.truth(k)) {
                SCOPED_TRACE(::testing::Message() << "frame " << k << " particle " << t.particle);
                const double r = std::hypot(t.x - kClipCentreX, t.y - kClipCentreY);
                EXPECT_GE(r, kClipInnerRadius);
                EXPECT_LE(r, kClipOuterRadius);
                // Truth positions are fractional and count rows from the top of the picture:
                // (100.4, 50.6) rounds to column 100, row 51, so index 51 * 640 + 100 = 32740.
                const int centre = picture[std::lround(t.y) * kClipWidth + std::lround(t.x)];
                if (bright) {
                    EXPECT_GE(centre, 140);
                } else {
                    EXPECT_LE(centre, 60);
                }
            }
            // The background stays mid-grey.
            EXPECT_NEAR(picture[5 * kClipWidth + 5], 95, 3);
            // The two corners accept 92..98 and 102..108, which do not overlap, so a uniform
            // background would fail.
            EXPECT_NEAR(picture[470 * kClipWidth + 634], 105, 3);
        }
    }
}

TEST(SyntheticClip, ParticlesVanishAndComeBack) {
    ClipOptions options;
    options.frames = 100;
    options.particles = 6;
    const SyntheticClip clip(options);
    // Indexed by particle, then frame. A particle absent from a frame's truth keeps its false
    // there.
    std::vector<std::vector<bool>> seen(options.particles, std::vector<bool>(options.frames, false));
    for (uint32_t k = 0; k < options.frames; ++k) {
        for (const TruthPoint& t : clip.truth(k)) seen[t.particle][k] = true;
    }
    int comebacks = 0;
    for (const auto& s : seen) {
        const auto gone = std::find(s.begin(), s.end(), false);
        // Counts a particle seen at frame 0, then missing, then seen again: true, true, false,
        // true counts. One missing from the start does not, and several gaps still count once.
        comebacks += gone != s.end() && gone != s.begin() && std::find(gone, s.end(), true) != s.end();
    }
    EXPECT_EQ(comebacks, 3);  // every other particle hides once
}

TEST(SyntheticClip, FollowsFromTheSeed) {
    ClipOptions a;
    a.frames = 30;
    ClipOptions b = a;
    b.seed = 2;
    const SyntheticClip one(a), again(a), other(b);
    EXPECT_EQ(rendered(one, 17), rendered(again, 17));
    EXPECT_NE(rendered(one, 17), rendered(other, 17));
    // Exact equality is meant, as both clips do the same computation. Calling front() requires at
    // least one particle visible in frame 17.
    EXPECT_EQ(one.truth(17).front().x, again.truth(17).front().x);
    EXPECT_NE(one.truth(17).front().x, other.truth(17).front().x);
}

TEST(SyntheticClip, CsvHoldsOneRowPerVisibleParticle) {
    test::ScratchDir dir;
    ClipOptions options;
    options.frames = 40;
    options.particles = 4;
    const Status clipWritten = writeClip(options, dir.path("c.avi"), dir.path("c.csv"));
    ASSERT_TRUE(clipWritten.ok()) << clipWritten.message();
    std::ifstream csv(dir.path("c.csv"));
    std::string line;
    ASSERT_TRUE(std::getline(csv, line));
    EXPECT_EQ(line, "frame,particle,x,y");
    std::vector<std::string> rows;
    while (std::getline(csv, line)) rows.push_back(line);

    const SyntheticClip clip(options);
    std::vector<std::string> expected;
    for (uint32_t k = 0; k < options.frames; ++k) {
        for (const TruthPoint& t : clip.truth(k)) {
            char text[96];
            // Must match the writer's format to the character: x = 320.5 gives "320.50". Rows are
            // compared in order, by frame and then as truth() lists them.
            std::snprintf(text, sizeof text, "%u,%u,%.2f,%.2f", t.frame, t.particle, t.x, t.y);
            expected.push_back(text);
        }
    }
    // Fewer than 40 * 4 = 160 rows proves that the options hide a particle somewhere; otherwise
    // the comparison would not exercise omitted rows.
    EXPECT_LT(expected.size(), size_t(options.frames * options.particles));  // some hidden
    EXPECT_EQ(rows, expected);
}

TEST(SyntheticClip, RefusesDepthsItCannotWrite) {
    test::ScratchDir dir;
    ClipOptions options;
    options.depth = 12;
    const Status badDepth = writeClip(options, dir.path("c.avi"), dir.path("c.csv"));
    EXPECT_FALSE(badDepth.ok());
    EXPECT_FALSE(badDepth.message().empty());
    // Back to a depth that can be written, so that the next refusal comes from the path alone.
    options.depth = 8;
    EXPECT_FALSE(writeClip(options, dir.path("no/such/folder.avi"), dir.path("c.csv")).ok());
}

}  // namespace
}  // namespace halvex
