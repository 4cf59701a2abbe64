// Malformed AVI files the damaged-file tests in tests/video do not reach:
// headers whose numbers lie or are out of range, a broken index, and a file
// whose video is not its first stream. Each either is refused with its
// result and text or plays what it holds, and nothing is read or written
// outside a buffer (the sanitizer build watches that).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <sstream>

#include "tests/video/video_fixture.h"
#include "video/avi_file_source.h"
#include "video/convert_dib_to_frame.h"

namespace halvex {
namespace {

using Bytes = std::vector<uint8_t>;

// Offsets in the files the writer makes (one stream, 8-bit, 4-entry table).
constexpr size_t kRiffSize = 4;
constexpr size_t kHdrlSize = 16;
constexpr size_t kAvihStreams = 56;
constexpr size_t kAvihWidth = 64;
constexpr size_t kAvihHeight = 68;
constexpr size_t kStrl = 88;
constexpr size_t kStrhScale = 128;
constexpr size_t kStrhRate = 132;
constexpr size_t kStrfSize = 168;
constexpr size_t kBiWidth = 176;
constexpr size_t kBiHeight = 180;
constexpr size_t kBiClrUsed = 204;

constexpr int32_t kWidth = 16;
constexpr int32_t kHeight = 6;
constexpr uint32_t kFrames = 3;

uint32_t get32(const Bytes& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void put32(Bytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

size_t find(const Bytes& b, const char (&id)[5], size_t from = 0) {
    for (size_t i = from; i + 4 <= b.size(); ++i)
        if (std::memcmp(b.data() + i, id, 4) == 0) return i;
    return b.size();
}

AviFormat format() {
    AviFormat f;
    f.width = kWidth;
    f.height = kHeight;
    f.bitCount = 8;
    f.palette = {0x000000, 0x505050, 0xA0A0A0, 0xF0F0F0};
    f.clrUsed = 4;
    return f;
}

// Frame k: every pixel is colour-table entry k + 1.
Bytes sample(const std::function<void(AviFormat&)>& change = {}) {
    AviFormat f = format();
    if (change) change(f);
    std::vector<Bytes> frames;
    for (uint32_t k = 0; k < kFrames; ++k) frames.push_back(test::filledFrame(f, uint8_t(k + 1)));
    return makeAvi(f, frames);
}

// A PCM audio stream list put in front of the video stream's, which becomes
// stream 1: its chunks are renamed to match.
Bytes audioFirst() {
    Bytes b = sample();
    Bytes strl = {'L', 'I', 'S', 'T', 0, 0, 0, 0, 's', 't', 'r', 'l'};
    Bytes strh(8 + 56, 0);
    std::memcpy(strh.data(), "strh", 4);
    put32(strh, 4, 56);
    std::memcpy(strh.data() + 8, "auds", 4);
    put32(strh, 8 + 20, 1);     // scale
    put32(strh, 8 + 24, 8000);  // rate
    put32(strh, 8 + 44, 1);     // sample size
    Bytes strf = {'s',  't', 'r', 'f',  18,   0, 0, 0, 1, 0, 1, 0, 0x40,
                  0x1f, 0,   0,   0x40, 0x1f, 0, 0, 1, 0, 8, 0, 0, 0};
    strl.insert(strl.end(), strh.begin(), strh.end());
    strl.insert(strl.end(), strf.begin(), strf.end());
    put32(strl, 4, uint32_t(strl.size() - 8));
    b.insert(b.begin() + long(kStrl), strl.begin(), strl.end());
    put32(b, kHdrlSize, get32(b, kHdrlSize) + uint32_t(strl.size()));
    put32(b, kRiffSize, get32(b, kRiffSize) + uint32_t(strl.size()));
    put32(b, kAvihStreams, 2);
    for (size_t at = find(b, "movi"); (at = find(b, "00db", at)) < b.size(); at += 4) b[at + 1] = '1';
    return b;
}

struct Case {
    const char* name;
    std::function<Bytes()> make;
    std::set<int> results;         // acceptable open results
    uint32_t playable = 0;         // frames that must come out whole when it opens
    const char* particulars = "";  // text the printed particulars must hold
};

class MalformedAvi : public ::testing::Test {
protected:
    // Heap buffers of exact size: a write past either end is caught.
    MalformedAvi() : frame_(size_t(640) * 482) {}

    void check(const Case& c) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.write("malformed.avi", c.make());
        std::ostringstream diag;
        AviFileSource source;
        const Status opened = source.openAviFile(path, diag);
        const int result = source.lastOpenResult();
        EXPECT_TRUE(c.results.count(result)) << "result " << result << "\n" << diag.str();
        EXPECT_EQ(opened.ok(), result == 0) << opened.message();
        EXPECT_NE(diag.str().find(c.particulars), std::string::npos) << diag.str();
        if (result >= 1 && result <= 4) {
            EXPECT_FALSE(opened.fatal());
            EXPECT_NE(opened.message().find(path), std::string::npos) << opened.message();
            EXPECT_EQ(source.getAviFrame(0), 1);
        }
        if (result != 0) return;
        uint32_t whole = 0;
        for (uint32_t k = 0; k < source.frameCount() && k < 8; ++k) {
            EXPECT_EQ(source.getAviFrame(k), 0);
            const FrameDib d = source.currentFrame();
            if (d) {
                convertDibToFrame(d, source.firstFrame(), source.pixelOffset(), frame_.data(), scratch_);
                // Each frame of the file is one table entry 1 to 3 throughout,
                // grey 0x50 times the entry. A damaged file may hand a frame
                // out under another number, but never a frame it does not hold.
                const uint8_t entry = d.size > source.pixelOffset() ? d.data[source.pixelOffset()] : 0;
                if (entry >= 1 && entry <= kFrames && frame_[0] == 0x50 * entry &&
                    frame_[640 * 480 - 1] == 0x50 * entry)
                    ++whole;
            }
            source.releaseAviFrame(k);
        }
        EXPECT_GE(whole, c.playable);
    }

    test::ScratchDir dir_;
    std::vector<uint8_t> frame_;
    ConvertScratch scratch_;
};

TEST_F(MalformedAvi, RefusedOrPlayedWithinItsBuffers) {
    auto edit = [](std::function<void(Bytes&)> f) {
        return [f] {
            Bytes b = sample();
            f(b);
            return b;
        };
    };
    auto set = [&](size_t at, uint32_t v) { return edit([at, v](Bytes& b) { put32(b, at, v); }); };
    auto both = [&](size_t a, size_t b2, uint32_t v) {
        return edit([a, b2, v](Bytes& b) {
            put32(b, a, v);
            put32(b, b2, v);
        });
    };
    const std::vector<Case> cases = {
        {"RIFF size beyond the file", set(kRiffSize, 0xFFFFFFF0u), {0}, kFrames},
        {"RIFF size of 4", set(kRiffSize, 4), {0}, kFrames},
        {"header list larger than the file", set(kHdrlSize, 0x7FFFFFF0u), {2}},
        // The demuxer reads past the chunk, the source's own header reading does not.
        {"format chunk larger than its list",
         set(kStrfSize, 0x10000),
         {12},
         0,
         "internal error: could not read format"},
        // The demuxer skips the chunk and finds the next frames.
        {"frame chunk larger than the file",
         edit([](Bytes& b) { put32(b, find(b, "00db") + 4, 0x7FFFFFF0u); }),
         {0},
         kFrames - 1},
        {"biClrUsed of 1000", set(kBiClrUsed, 1000), {0}, kFrames},
        {"biClrUsed of 0xFFFFFFFF", set(kBiClrUsed, 0xFFFFFFFFu), {0}, kFrames},
        {"width 0", both(kAvihWidth, kBiWidth, 0), {4}},
        {"height 0", both(kAvihHeight, kBiHeight, 0), {4}},
        {"width 100000", both(kAvihWidth, kBiWidth, 100000), {4}},
        {"height 100000", both(kAvihHeight, kBiHeight, 100000), {4}},
        {"width 0x80000000", both(kAvihWidth, kBiWidth, 0x80000000u), {4}},
        {"main header height negative",
         set(kAvihHeight, uint32_t(-kHeight)),
         {11},
         0,
         "Verical height must be < 4096!"},
        {"format height -0x80000000", set(kBiHeight, 0x80000000u), {2}},
        {"rate 0", set(kStrhRate, 0), {0}, kFrames, "FPS = 0.00"},
        {"scale 0", set(kStrhScale, 0), {0}, kFrames, "FPS = 0.00"},
        // Frames the index places beyond the file are missing; frame 0 plays.
        {"index entries past the end",
         edit([](Bytes& b) {
             const size_t idx = find(b, "idx1", find(b, "movi"));
             for (uint32_t k = 1; k < kFrames; ++k) put32(b, idx + 8 + 16 * k + 8, 0x7FFFFF00u);
         }),
         {0},
         1},
        {"index entry sizes beyond the file",
         edit([](Bytes& b) {
             const size_t idx = find(b, "idx1", find(b, "movi"));
             for (uint32_t k = 0; k < kFrames; ++k) put32(b, idx + 8 + 16 * k + 12, 0x7FFFFF00u);
         }),
         {0},
         kFrames},
        {"audio stream before the video", audioFirst, {0}, kFrames},
    };
    for (const Case& c : cases) check(c);
}

}  // namespace
}  // namespace halvex
