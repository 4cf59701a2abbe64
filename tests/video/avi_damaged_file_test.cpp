// Damaged files: whatever the bytes say, opening and playing never reads or
// writes outside a buffer (run under the sanitizers to see it), and every
// frame handed on holds as many bytes as its own header states.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "tests/video/video_fixture.h"
#include "video/avi_file_source.h"
#include "video/convert_dib_to_frame.h"

namespace halvex {
namespace {

// Bytes a DIB must hold according to its own header.
size_t impliedSize(const FrameDib& d) {
    const uint32_t entries = d.bitCount() == 8 ? (d.clrUsed() ? d.clrUsed() : 256) : 0;
    const int64_t rows = d.height() < 0 ? -int64_t(d.height()) : d.height();
    return 40 + 4 * entries + dibRowBytes(d.width(), d.bitCount()) * size_t(rows);
}

class DamagedAvi : public ::testing::Test {
protected:
    DamagedAvi() : frameBuffer_(640 * 482 + 64, 0) {}

    // Opens the bytes and plays a few frames through the conversion.
    int play(const std::vector<uint8_t>& bytes) {
        const std::string path = dir_.write("damaged.avi", bytes);
        std::ostringstream diag;
        const Status opened = source_.openAviFile(path, diag);
        const int result = source_.lastOpenResult();
        EXPECT_EQ(opened.ok(), result == 0) << opened.message();
        // 12: FFmpeg got past a format chunk whose size is broken, the source's own reading did not.
        EXPECT_TRUE(result == 0 || result == 2 || result == 3 || result == 4 || result == 11 || result == 12)
            << result;
        if (result != 0) {
            EXPECT_EQ(source_.getAviFrame(0), 1);
            return result;
        }
        EXPECT_GE(source_.frameCount(), 1u);
        const FrameDib first = source_.firstFrame();
        EXPECT_TRUE(first);
        if (first) {
            EXPECT_EQ(first.size, impliedSize(first));
            EXPECT_EQ(source_.pixelOffset(),
                      impliedSize(first) - dibRowBytes(first.width(), first.bitCount()) *
                                               size_t(std::abs(int64_t(first.height()))));
        }
        const uint32_t n = source_.frameCount();
        for (const uint32_t k : {n - 1, 0u, 1u, 2u, 3u, n / 2}) {
            if (k >= n) continue;
            EXPECT_EQ(source_.getAviFrame(k), 0);
            const FrameDib d = source_.currentFrame();
            if (d) {
                EXPECT_EQ(d.size, impliedSize(d));
                convertDibToFrame(d, first, source_.pixelOffset(), frameBuffer_.data(), scratch_);
            }
            source_.releaseAviFrame(k);
        }
        for (size_t i = 640 * 482; i < frameBuffer_.size(); ++i) EXPECT_EQ(frameBuffer_[i], 0);
        return result;
    }

    test::ScratchDir dir_;
    AviFileSource source_;
    std::vector<uint8_t> frameBuffer_;
    ConvertScratch scratch_;
};

std::vector<uint8_t> sample(uint16_t bits, int32_t height) {
    AviFormat f;
    f.width = 20;  // rows of 8 and 24 bits padded
    f.height = height;
    f.bitCount = bits;
    f.clrUsed = bits == 8 ? 16 : 0;
    if (bits == 8) f.palette.assign(16, 0x404040);
    std::vector<std::vector<uint8_t>> frames;
    for (int k = 0; k < 4; ++k) frames.push_back(test::filledFrame(f, uint8_t(k * 40 + 1)));
    return makeAvi(f, frames);
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

TEST_F(DamagedAvi, CutAtEveryLength) {
    const std::vector<uint8_t> whole = sample(8, 6);
    const size_t headersEnd = 20 + le32(whole, 16);  // end of the header list
    const size_t frame0End = headersEnd + 12 + 8 + 20 * 6;
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        const int result = play({whole.begin(), whole.begin() + long(cut)});
        if (cut < headersEnd) {
            EXPECT_EQ(result, 2);
        } else if (cut >= frame0End) {
            EXPECT_EQ(result, 0);
        }
    }
}

TEST_F(DamagedAvi, ChangedHeaderBytes) {
    // Every header byte of each sample set to a few telling values in turn.
    for (const auto& [bits, height] : {std::pair{8, 6}, {24, -6}, {32, 6}}) {
        const std::vector<uint8_t> whole = sample(uint16_t(bits), height);
        const size_t headersEnd = 20 + le32(whole, 16);
        for (size_t at = 0; at < headersEnd; ++at) {
            for (const uint8_t value : {uint8_t(0x00), uint8_t(0x7F), uint8_t(0xFF)}) {
                if (whole[at] == value) continue;
                SCOPED_TRACE(::testing::Message() << bits << "-bit, byte " << at << " = " << int(value));
                std::vector<uint8_t> bytes = whole;
                bytes[at] = value;
                play(bytes);
            }
        }
    }
}

}  // namespace
}  // namespace halvex
