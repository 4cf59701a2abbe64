/*
 * Checks how convertDibToFrame turns a DIB into 8-bit grey rows of 640 bytes in a buffer of 482
 * rows. Bottom-up frames 640 wide go over pixel for pixel, those 320 wide are doubled into 2 x 2
 * blocks, and shapes that do not fit, top-down ones included, are scaled to 640 x 480. The fixture
 * fills the buffer with a marker value beforehand, so a test can tell written bytes from kept
 * ones. The tests cover the grey arithmetic, frame 0's colour table, the three geometries, and
 * input that must leave the buffer alone.
 */
#include "video/convert_dib_to_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/video/video_fixture.h"

namespace halvex {
namespace {

using test::dibOf;
using test::makeDib;

// The buffer has two rows more than a 480-row picture fills: 308,480 against 307,200 bytes. Tests
// rely on those 1,280 bytes keeping the marker when such a picture is converted.
constexpr size_t kFrameBytes = 640 * 482;
constexpr size_t kFilled = 640 * 480;
constexpr size_t kGuard = 4096;
constexpr uint8_t kUntouched = 77;

// The frame buffer with guard bytes behind it: every test checks that the
// conversion wrote nothing past the 308,480 bytes.
class Converter : public ::testing::Test {
protected:
    Converter() : memory_(kFrameBytes + kGuard, kUntouched) {}
    // Runs after each test body, so a new test gets the overrun check without asking for it.
    void TearDown() override {
        EXPECT_TRUE(std::all_of(memory_.begin() + kFrameBytes, memory_.end(), [](uint8_t b) {
            return b == kUntouched;
        })) << "wrote past the frame buffer";
    }
    // Without a first frame an empty FrameDib is passed, and 8-bit indices then count as grey
    // values themselves.
    void convert(const std::vector<uint8_t>& current, uint32_t pixelOffset,
                 const std::vector<uint8_t>* first = nullptr) {
        const FrameDib firstDib = first ? dibOf(*first) : FrameDib{};
        convertDibToFrame(dibOf(current), firstDib, pixelOffset, memory_.data(), scratch_);
    }
    uint8_t at(size_t storedRow, size_t column) const { return memory_[storedRow * 640 + column]; }
    size_t countOf(uint8_t value, size_t from, size_t to) const {
        return size_t(std::count(memory_.begin() + from, memory_.begin() + to, value));
    }
    // Meaningful only if the input could not itself convert to 77, since a written 77 looks like a
    // kept byte.
    bool untouched() const { return countOf(kUntouched, 0, kFrameBytes) == kFrameBytes; }

    std::vector<uint8_t> memory_;
    ConvertScratch scratch_;
};

std::vector<uint8_t> repeat(const std::vector<uint8_t>& pixel, size_t count) {
    std::vector<uint8_t> out;
    out.reserve(pixel.size() * count);
    for (size_t i = 0; i < count; ++i) out.insert(out.end(), pixel.begin(), pixel.end());
    return out;
}

struct DepthCase {
    const char* name;
    uint16_t bits;
    std::vector<uint8_t> pixel;
    uint8_t grey;
};

TEST_F(Converter, GreyIsTheChannelSumOverThreeForEachDepth) {
    // The division drops the remainder: 10 + 20 + 31 = 61 gives 20, and 764 gives 254. A 16-bit
    // pixel is taken as two channel bytes with no third, so 255 + 127 = 382 gives 127.
    const std::vector<DepthCase> cases = {
        {"24-bit 10,20,31", 24, {10, 20, 31}, 20},
        {"24-bit 255,255,254", 24, {255, 255, 254}, 254},
        {"24-bit white", 24, {255, 255, 255}, 255},
        {"16-bit two bytes", 16, {255, 127}, 127},
        {"32-bit fourth byte ignored", 32, {10, 20, 31, 250}, 20},
        {"32-bit white", 32, {255, 255, 255, 255}, 255},
        {"4-bit: black", 4, {0x77}, 0},
        {"12-bit: black", 12, {0x77}, 0},
    };
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one buffer, so the marker is put back; otherwise output of the case
        // before could satisfy the counts.
        std::fill(memory_.begin(), memory_.begin() + kFrameBytes, kUntouched);
        const std::vector<uint8_t> dib = makeDib(640, 480, c.bits, 0, {}, repeat(c.pixel, kFilled));
        convert(dib, 40);
        EXPECT_EQ(countOf(c.grey, 0, kFilled), kFilled);
        EXPECT_EQ(countOf(kUntouched, kFilled, kFrameBytes), kFrameBytes - kFilled) << "rows 480, 481 kept";
    }
}

TEST_F(Converter, EveryChannelMixGivesTheTruncatedThird) {
    // 307,200 different pixels: every pair of first two bytes, with the third
    // byte running through the whole range as well.
    for (const uint16_t bits : {16, 24, 32}) {
        SCOPED_TRACE(bits);
        const size_t bytes = bits / 8;
        std::vector<uint8_t> pixels(kFilled * bytes);
        std::vector<uint8_t> expected(kFilled);
        for (size_t i = 0; i < kFilled; ++i) {
            uint8_t* p = pixels.data() + i * bytes;
            p[0] = uint8_t(i);
            p[1] = uint8_t(i >> 8);
            int sum = p[0] + p[1];
            if (bytes > 2) {
                // The first two bytes repeat after 65,536 pixels and so does i * 7 in a byte.
                // Adding i >> 16 makes the third byte differ on the next round: pixel 0 has 0,
                // pixel 65,536 has 1.
                p[2] = uint8_t(i * 7 + (i >> 16));
                sum += p[2];
            }
            // The fourth byte varies but stays out of the expected sum, so a conversion that reads
            // it fails here.
            if (bytes > 3) p[3] = uint8_t(i * 13);
            expected[i] = uint8_t(sum / 3);
        }
        convert(makeDib(640, 480, bits, 0, {}, pixels), 40);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), memory_.begin()));
    }
}

TEST_F(Converter, EightBitUsesTheFirstFramesColourTable) {
    // Frame 0's table maps index 3 to grey 60; the current frame's own table
    // says 0 and must be ignored.
    std::vector<uint32_t> firstTable(256, 0), currentTable(256, 0);
    // The three channels add up to 180, a third of which is the expected 60.
    firstTable[3] = 0x5A3C1E;  // red 90, green 60, blue 30
    firstTable[4] = 0x000000;
    const std::vector<uint8_t> first = makeDib(640, 480, 8, 0, firstTable, std::vector<uint8_t>(kFilled, 4));
    std::vector<uint8_t> pixels(kFilled, 3);
    pixels[5] = 4;
    const std::vector<uint8_t> current = makeDib(640, 480, 8, 0, currentTable, pixels);
    convert(current, 1064, &first);
    EXPECT_EQ(at(0, 0), 60);
    EXPECT_EQ(at(0, 5), 0);
    EXPECT_EQ(countOf(60, 0, kFilled), kFilled - 1);
}

TEST_F(Converter, EightBitIndexWithoutATableEntryStandsForItsOwnGrey) {
    // Every entry is grey 16, which differs from its own index 15, so the result shows whether the
    // table or the index was used.
    std::vector<uint32_t> sixteen(16, 0x101010);
    const std::vector<uint8_t> first = makeDib(640, 480, 8, 16, sixteen, std::vector<uint8_t>(kFilled, 0));
    std::vector<uint8_t> pixels(kFilled, 200);  // beyond the 16 entries
    pixels[0] = 15;                             // the last entry: grey 16
    const std::vector<uint8_t> current = makeDib(640, 480, 8, 16, sixteen, pixels);

    convert(current, 104, &first);
    EXPECT_EQ(at(0, 0), 16);
    EXPECT_EQ(at(0, 1), 200);

    // The current frame still has its 16 entries, yet index 15 now gives 15 and not 16: its own
    // table does not step in for frame 0's.
    convert(current, 104, nullptr);  // no frame 0 at all
    EXPECT_EQ(at(0, 0), 15);
    EXPECT_EQ(at(0, 1), 200);
}

TEST_F(Converter, HalfWidthFramesFillTwoByTwoBlocks) {
    // 241 rows doubled fill the 482 rows of the buffer exactly, which makes it the tallest frame
    // the block path can take.
    for (const int32_t rows : {240, 241}) {
        SCOPED_TRACE(rows);
        std::fill(memory_.begin(), memory_.begin() + kFrameBytes, kUntouched);
        std::vector<uint8_t> pixels;
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < 320; ++x) {
                // Neighbours differ by 1 across and 3 down (modulo 251), so a block that is
                // shifted or taken from the wrong row shows.
                const uint8_t g = uint8_t((x + 3 * y) % 251);
                pixels.insert(pixels.end(), {g, g, g});
            }
        }
        convert(makeDib(320, rows, 24, 0, {}, pixels), 40);
        bool blocksRight = true;
        for (int y = 0; y < rows && blocksRight; ++y) {
            for (int x = 0; x < 320; ++x) {
                const uint8_t g = uint8_t((x + 3 * y) % 251);
                blocksRight = blocksRight && at(2 * y, 2 * x) == g && at(2 * y, 2 * x + 1) == g &&
                              at(2 * y + 1, 2 * x) == g && at(2 * y + 1, 2 * x + 1) == g;
            }
        }
        EXPECT_TRUE(blocksRight);
    }
}

TEST_F(Converter, FullWidthFrameMayFillAllStoredRows) {
    std::vector<uint8_t> pixels(640 * 482);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i / 640);  // grey = row & 255
    std::vector<uint32_t> grey = greyPalette();
    // With no first frame the index is the grey, so row 300 gives 300 - 256 = 44 and row 481 gives
    // 225. Here rows 480 and 481 are picture rows and must be written.
    convert(makeDib(640, 482, 8, 0, grey, pixels), 1064, nullptr);
    EXPECT_EQ(at(0, 0), 0);
    EXPECT_EQ(at(300, 7), 300 & 255);
    EXPECT_EQ(at(481, 639), 481 & 255);
}

// Bytes of one pixel whose grey is g (16 bits reach up to 170).
std::vector<uint8_t> pixelOf(uint8_t g, uint16_t bits) {
    switch (bits) {
        case 8:
            return {g};  // through a grey table
        case 16:
            // The first byte takes as much of the sum 3g as fits and the second the rest: 160
            // needs 480 and becomes 255 and 225. Two bytes reach at most 510, hence the limit of
            // 170.
            return {uint8_t(std::min(255, 3 * g)), uint8_t(std::max(0, 3 * g - 255))};
        case 24:
            return {g, g, g};
        default:
            return {g, g, g, 0};
    }
}

// Both greys can be made at 16 bits and differ from black, the marker 77 and the padding value
// 255, so a wrong byte does not pass for one of them.
constexpr uint8_t kDark = 40, kLight = 160;

// A picture that is kLight in its bottom right part and kDark elsewhere (the
// split lines at 40 % of height and width), stored as a DIB of the given
// geometry. Padding bytes are 255 so that reading them as pixels shows.
std::vector<uint8_t> quadrantDib(int32_t width, int32_t height, uint16_t bits) {
    const int rows = height < 0 ? -height : height;
    const size_t rowBytes = dibRowBytes(width, bits);
    std::vector<uint8_t> pixels(rowBytes * rows, 255);
    for (int stored = 0; stored < rows; ++stored) {
        // A positive height means the bottom row is stored first, so the row number is turned
        // round; a negative one stores the top row first.
        const int top = height > 0 ? rows - 1 - stored : stored;  // picture row from the top
        for (int x = 0; x < width; ++x) {
            // Comparing tenfold values keeps the 40 % split in whole numbers: at width 101 the
            // light part starts at x = 41, since 410 >= 404.
            const uint8_t g = (top * 10 >= rows * 4 && x * 10 >= width * 4) ? kLight : kDark;
            const std::vector<uint8_t> px = pixelOf(g, bits);
            std::copy(px.begin(), px.end(), pixels.begin() + stored * rowBytes + x * px.size());
        }
    }
    return makeDib(width, height, bits, 0, bits == 8 ? greyPalette() : std::vector<uint32_t>{}, pixels);
}

TEST_F(Converter, FramesThatDoNotFitAreScaledBottomRowFirst) {
    struct Case {
        const char* name;
        int32_t width, height;
        uint16_t bits;
    };
    // Each case breaks one condition of the direct paths: row order, width, or height. 483 rows
    // exceed the 482 stored, and 242 rows doubled would need 484.
    const std::vector<Case> cases = {
        {"top-down 640 x 480", 640, -480, 24},        {"1280 x 720", 1280, 720, 8},
        {"101 x 100 with padded rows", 101, 100, 24}, {"640 x 483: too tall", 640, 483, 16},
        {"320 x 242: too tall", 320, 242, 32},        {"330 x 240: other width", 330, 240, 24},
        {"top-down 320 x 240", 320, -240, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(memory_.begin(), memory_.begin() + kFrameBytes, kUntouched);
        const std::vector<uint8_t> dib = quadrantDib(c.width, c.height, c.bits);
        convert(dib, c.bits == 8 ? 1064 : 40, nullptr);
        // Stored row 0 is the bottom of the picture: light on the right, dark on the left.
        EXPECT_EQ(at(0, 0), kDark);
        EXPECT_EQ(at(0, 639), kLight);
        EXPECT_EQ(at(100, 600), kLight);
        // The top of the picture is dark everywhere.
        EXPECT_EQ(at(479, 0), kDark);
        EXPECT_EQ(at(479, 639), kDark);
        EXPECT_EQ(at(400, 600), kDark);
        // Away from the split lines nothing but the two greys: no padding read as pixels.
        size_t clean = 0;
        for (size_t r = 0; r < 480; ++r) {
            for (size_t x = 0; x < 640; ++x) {
                // The split lines land at column 256 and at stored row 480 - 192 = 288. Scaling
                // may mix the two greys there, so a band around each is left out of the check.
                const bool nearEdge = (r > 265 && r < 310) || (x > 236 && x < 284);
                clean += nearEdge || at(r, x) == kDark || at(r, x) == kLight;
            }
        }
        EXPECT_EQ(clean, kFilled);
        EXPECT_EQ(countOf(kUntouched, kFilled, kFrameBytes), kFrameBytes - kFilled) << "rows 480, 481 kept";
    }
}

TEST_F(Converter, UnsupportedDepthOfAnOddSizeGivesBlack) {
    // A row of 100 pixels at 4 bits takes 50 bytes, padded to 52, so 5,200 bytes are the complete
    // picture and the black does not come from missing data.
    convert(makeDib(100, 100, 4, 0, {}, std::vector<uint8_t>(5200, 0x55)), 40);
    EXPECT_EQ(countOf(0, 0, kFilled), kFilled);
}

TEST_F(Converter, FrameShorterThanItsHeaderConvertsNothing) {
    struct Case {
        const char* name;
        int32_t width, height;
        uint16_t bits;
        size_t pixelBytes;
        uint32_t pixelOffset;
    };
    // A frame is refused as a whole: one missing byte must leave even the complete rows before it
    // unconverted. In the 101-pixel case a row is 303 bytes padded to 304, and 99 of the 100 rows
    // are there.
    const std::vector<Case> cases = {
        {"640 x 480 one byte short", 640, 480, 24, kFilled * 3 - 1, 40},
        {"320 x 240 one byte short", 320, 240, 8, 320 * 240 - 1, 40},
        {"scaled frame one row short", 101, 100, 24, 304 * 99, 40},
        {"pixel offset beyond the frame", 640, 480, 8, kFilled, 5000000},
        {"no pixels at all", 640, 480, 32, 0, 40},
        {"no rows", 640, 0, 24, 0, 40},
        {"negative width", -640, 480, 24, kFilled * 3, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        convert(makeDib(c.width, c.height, c.bits, 0, {}, std::vector<uint8_t>(c.pixelBytes, 9)),
                c.pixelOffset);
        EXPECT_TRUE(untouched());
    }
}

TEST_F(Converter, NoFrameConvertsNothing) {
    convertDibToFrame(FrameDib{}, FrameDib{}, 40, memory_.data(), scratch_);
    // One byte less than the 40-byte header, so not even its fields may be read.
    const std::vector<uint8_t> headerOnly(39, 0);
    convertDibToFrame(dibOf(headerOnly), FrameDib{}, 40, memory_.data(), scratch_);
    EXPECT_TRUE(untouched());
}

}  // namespace
}  // namespace halvex
