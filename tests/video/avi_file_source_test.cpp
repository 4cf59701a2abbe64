/*
 * Opens small AVI files built in memory by makeAvi and checks what the source reports and hands
 * out for them. A test writes a clip into its scratch directory, opens it through the fixture's
 * open(), then fetches frames by index and looks at the DIB the source holds. Frames carry a byte
 * value computed from their number, so one pixel tells which frame came back. Frame 0 is already
 * current after a successful open, and some tests read it without a fetch. Other clips are
 * refused, short, cut or wrongly described, and the source must still answer in a defined way.
 */
#include "video/avi_file_source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "tests/video/video_fixture.h"

namespace halvex {
namespace {

using test::filledFrame;

// Shared end of the text for result 4. A missing codec, a frame 0 that does not decode and a clip
// without frames all give it, so the message alone does not tell them apart.
const std::string kNoFrameText =
    "\nyou probably do not have a codec for this compression scheme!\nor avi file may be corrupt!\n";

// Google Test builds a new fixture for each test, so the source starts unopened there. The cases
// in one test's loop share the source, so an open must also cope with the state the case before it
// left.
class AviSource : public ::testing::Test {
protected:
    // The kind of the open's result; the status the open returned stays in
    // `opened` and must agree with that kind: ok when opened, a refusal that
    // does not end the process for 1 to 4, the exit status and no text for
    // the fatal ones.
    int open(const std::string& path) {
        // Emptied first because several tests open more than once and compare the text with what a
        // single open prints.
        diag.str("");
        opened = source.openAviFile(path, diag);
        const int result = source.lastOpenResult();
        EXPECT_EQ(opened.ok(), result == kAviOpened) << opened.message();
        EXPECT_EQ(opened.exitCode(), result >= kAviTooLarge ? result : 0);
        if (opened.fatal()) {
            EXPECT_EQ(opened.message(), "");
        }
        return result;
    }
    // Frame k of a numbered clip: every byte k * 20 + 5.
    static uint8_t mark(uint32_t k) { return uint8_t(k * 20 + 5); }
    // The byte mark wraps at 256 and repeats after 64 frames, so the 250-frame and 300-frame clips
    // hold equal marks. Tests that tell frames apart by value use at most ten frames, with marks 5
    // to 185.
    std::string numberedClip(const std::string& name, AviFormat f, uint32_t frames) {
        std::vector<std::vector<uint8_t>> data;
        for (uint32_t k = 0; k < frames; ++k) data.push_back(filledFrame(f, mark(k)));
        return dir.write(name, makeAvi(f, data));
    }
    // Sixteen pixels make rows of 16, 32, 48 or 64 bytes at 8, 16, 24 or 32 bits. These are
    // multiples of four, so the rows have no padding and the byte counts in the tests are plain
    // products.
    static AviFormat small(uint16_t bits) {
        AviFormat f;
        f.width = 16;
        f.height = 8;
        f.bitCount = bits;
        if (bits == 8) f.palette = greyPalette();
        return f;
    }
    // The 0 stands for no current frame. Marks are odd (20k + 5, still odd when cut to a byte), so
    // a missing frame cannot pass for a numbered one.
    uint8_t firstPixel() const {
        const FrameDib d = source.currentFrame();
        return d ? d.data[source.pixelOffset()] : 0;
    }
    void expectClosed() const {
        EXPECT_FALSE(source.isOpen());
        EXPECT_EQ(source.frameCount(), 0u);
        EXPECT_FALSE(source.firstFrame());
        EXPECT_FALSE(source.currentFrame());
    }

    // Members are destroyed in reverse order, so the source goes before the directory that holds
    // its files. Keep dir declared first.
    test::ScratchDir dir;
    AviFileSource source;
    Status opened;
    std::ostringstream diag;
};

TEST_F(AviSource, FailedOpensGiveTheirResultAndText) {
    AviFormat audio = small(8);
    audio.streamType = fourcc("auds");
    AviFormat unknownCodec = small(24);
    unknownCodec.compression = fourcc("ZZZZ");
    // Here it is the data that fails: fifty bytes of 7 are no JPEG picture, so the refusal comes
    // from decoding frame 0.
    AviFormat brokenJpeg = small(24);
    brokenJpeg.compression = fourcc("MJPG");
    const std::vector<uint8_t> valid = makeAvi(small(8), {filledFrame(small(8), 1)});
    const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o', '\n'};
    // Bytes 8 to 11 of a RIFF file name its form. The rest stays a valid clip, so the changed form
    // alone must cause the refusal.
    std::vector<uint8_t> wave = valid;
    std::memcpy(wave.data() + 8, "WAVE", 4);

    struct Case {
        const char* name;
        std::string path;
        int result;
        std::string message;  // %s stands for the path
        bool detailsPrinted;
    };
    // The result tells how far an open got: 1 no file to read, 2 no usable AVI headers, 3 no video
    // stream, 4 no picture for frame 0. Details are printed for 4 because the headers were good by
    // then.
    const std::vector<Case> cases = {
        {"missing file", dir.path("missing.avi"), 1, "\ncould not open filename %s!\n", false},
        {"cancelled dialog", "*.avi", 1, "\ncould not open filename %s!\n", false},
        {"a folder", dir.path(""), 1, "\ncould not open filename %s!\n", false},
        {"text file", dir.write("text.avi", text), 2, "\n%s does not appear to be an AVI file!\n", false},
        {"RIFF WAVE", dir.write("wave.avi", wave), 2, "\n%s does not appear to be an AVI file!\n", false},
        {"cut in the headers", dir.write("cut.avi", {valid.begin(), valid.begin() + 100}), 2,
         "\n%s does not appear to be an AVI file!\n", false},
        {"empty file", dir.write("empty.avi", {}), 2, "\n%s does not appear to be an AVI file!\n", false},
        {"no video stream", dir.write("audio.avi", makeAvi(audio, {filledFrame(audio, 1)})), 3,
         "\ncould not retrieve video stream from %s!\n", false},
        {"no codec", dir.write("zzzz.avi", makeAvi(unknownCodec, {std::vector<uint8_t>(50, 7)})), 4,
         "\ncould not retrieve video details for %s!" + kNoFrameText, true},
        {"corrupt frame 0", dir.write("badjpeg.avi", makeAvi(brokenJpeg, {std::vector<uint8_t>(50, 7)})), 4,
         "\ncould not retrieve video details for %s!" + kNoFrameText, true},
        {"no frames", dir.write("none.avi", makeAvi(small(8), {})), 4,
         "\ncould not retrieve video details for %s!" + kNoFrameText, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(open(c.path), c.result);
        std::string expected = c.message;
        expected.replace(expected.find("%s"), 2, c.path);
        EXPECT_EQ(opened.message(), expected);
        // The details line comes before frame 0 is decoded, and nothing after it.
        EXPECT_EQ(diag.str().find(c.path + " file details:\nWidth = 16, Height = 8, FPS = 25.00") == 0,
                  c.detailsPrinted)
            << diag.str();
        EXPECT_EQ(diag.str().find("Total Video Frames"), std::string::npos);
        expectClosed();
        // After a refused open the frame calls must still be harmless: the fetch answers 1 and the
        // release leaves no current frame.
        EXPECT_EQ(source.getAviFrame(0), 1);
        source.releaseAviFrame(0);
        EXPECT_FALSE(source.currentFrame());
    }
}

TEST_F(AviSource, PrintsTheFileParticulars) {
    struct Case {
        const char* name;
        uint32_t frames, rate, scale;
        std::optional<uint32_t> length;
        const char* printed;  // after the path
    };
    // The length is the frame count divided by a whole-number rate, cut to seconds. 30000/1001
    // counts as 30, so 300 frames last 10 sec. At 25/2 the rate 13 gives 12/13 = 0, where 12 would
    // give 1. For 0.40 and for scale 0 the divisor is 1, so 7 frames last 7 sec.
    const std::vector<Case> cases = {
        {"25 fps",
         250,
         25,
         1,
         {},
         " file details:\nWidth = 16, Height = 8, FPS = 25.00"
         "\nTotal Video Frames = 250, Length = 10 sec."},
        {"NTSC",
         300,
         30000,
         1001,
         {},
         " file details:\nWidth = 16, Height = 8, FPS = 29.97"
         "\nTotal Video Frames = 300, Length = 10 sec."},
        {"12.5 fps rounds to 13",
         12,
         25,
         2,
         {},
         " file details:\nWidth = 16, Height = 8, FPS = 12.50"
         "\nTotal Video Frames = 12, Length = 0 sec."},
        {"below 0.5 fps: one frame a second",
         7,
         2,
         5,
         {},
         " file details:\nWidth = 16, Height = 8, FPS = 0.40"
         "\nTotal Video Frames = 7, Length = 7 sec."},
        {"scale 0: no rate",
         3,
         25,
         0,
         {},
         " file details:\nWidth = 16, Height = 8, FPS = 0.00"
         "\nTotal Video Frames = 3, Length = 3 sec."},
        {"header length binds", 3, 25, 1, 250,
         " file details:\nWidth = 16, Height = 8, FPS = 25.00"
         "\nTotal Video Frames = 250, Length = 10 sec."},
        {"no length in the headers", 3, 1, 1, 0,
         " file details:\nWidth = 16, Height = 8, FPS = 1.00"
         "\nTotal Video Frames = 3, Length = 3 sec."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AviFormat f = small(8);
        f.rate = c.rate;
        f.scale = c.scale;
        f.length = c.length;
        const std::string path = numberedClip("clip.avi", f, c.frames);
        ASSERT_EQ(open(path), 0);
        EXPECT_EQ(diag.str(), path + c.printed);
        // A header length that is present and not zero decides, so 250 declared with three frames
        // stored gives 250. With 0 or nothing declared, the number of frames written is expected.
        EXPECT_EQ(source.frameCount(), c.length.value_or(c.frames) ? c.length.value_or(c.frames) : c.frames);
        EXPECT_EQ(source.rate(), c.rate);
        EXPECT_EQ(source.scale(), c.scale);
        EXPECT_TRUE(opened.message().empty());
    }
}

TEST_F(AviSource, FramesOf4096OrMoreAreRefused) {
    struct Case {
        int32_t width, height;
        int result;
        const char* tail;
    };
    // 4095 is the largest size accepted in either direction. A refused clip prints its first
    // details line and then one line per broken limit, width before height, with no frame total.
    const std::vector<Case> cases = {
        {4095, 4, 0, "Length = 0 sec."},
        {4, 4095, 0, "Length = 0 sec."},
        {4096, 4, 11, "FPS = 25.00\nHorizontal width must < 4096!"},
        {4, 4096, 11, "FPS = 25.00\nVerical height must be < 4096!"},
        {4096, 4096, 11, "FPS = 25.00\nHorizontal width must < 4096!\nVerical height must be < 4096!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        AviFormat f = small(8);
        f.width = c.width;
        f.height = c.height;
        ASSERT_EQ(open(numberedClip("big.avi", f, 1)), c.result);
        const std::string printed = diag.str();
        // Without this check a shorter text would make the unsigned subtraction below wrap, and
        // substr would throw instead of reporting a failure.
        ASSERT_GE(printed.size(), std::strlen(c.tail));
        EXPECT_EQ(printed.substr(printed.size() - std::strlen(c.tail)), c.tail);
        EXPECT_EQ(source.isOpen(), c.result == 0);
    }
}

TEST_F(AviSource, PixelOffsetFollowsFrameZerosColourTable) {
    struct Case {
        const char* name;
        uint16_t bits;
        uint32_t clrUsed;
        size_t entries;
        uint32_t pixelOffset;
    };
    // The offset is the 40-byte header plus 4 bytes per entry: 16 entries give 104, 256 give 1064.
    // A declared count of 0 means the full 256, and depths above 8 bits have no table.
    const std::vector<Case> cases = {
        {"8-bit, 16 entries", 8, 16, 16, 104},
        {"8-bit, 0 entries declared", 8, 0, 256, 1064},
        {"8-bit, 256 entries declared", 8, 256, 256, 1064},
        {"8-bit, 300 entries declared: a byte reaches 256", 8, 300, 256, 1064},
        {"16-bit", 16, 0, 0, 40},
        {"24-bit", 24, 0, 0, 40},
        {"32-bit", 32, 0, 0, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AviFormat f = small(c.bits);
        f.clrUsed = c.clrUsed;
        f.palette.assign(c.entries, 0);
        // The remainder keeps the channels apart: the largest is 3 * 63 = 189, so nothing carries
        // into the next byte. Entry 5 becomes 0x050A0F, which is red 5, green 10, blue 15.
        for (size_t i = 0; i < c.entries; ++i) f.palette[i] = uint32_t(0x010203 * (i % 64));
        ASSERT_EQ(open(numberedClip("table.avi", f, 2)), 0);
        EXPECT_EQ(source.pixelOffset(), c.pixelOffset);
        const FrameDib first = source.firstFrame();
        ASSERT_TRUE(first);
        EXPECT_EQ(first.bitCount(), c.bits);
        EXPECT_EQ(first.compression(), 0u);
        EXPECT_EQ(first.size, c.pixelOffset + dibRowBytes(16, c.bits) * 8);
        if (c.entries > 5) {  // entry 5 stored blue, green, red, 0
            const uint8_t expected[4] = {15, 10, 5, 0};
            EXPECT_EQ(std::memcmp(first.data + 40 + 4 * 5, expected, 4), 0);
        }
        EXPECT_EQ(diag.str().find("can not handle compressed"), std::string::npos);
    }
}

TEST_F(AviSource, FetchesAnyFrameByIndex) {
    for (const bool index : {true, false}) {
        SCOPED_TRACE(index ? "with idx1" : "without idx1");
        AviFormat f = small(24);
        f.index = index;
        ASSERT_EQ(open(numberedClip("order.avi", f, 10)), 0);
        // The order mixes jumps back and forward, a return to a frame seen before, the last frame,
        // and the run 3, 4, 5, so both seeking and plain reading on are used.
        for (const uint32_t k : {7u, 2u, 7u, 0u, 9u, 3u, 4u, 5u, 0u, 1u}) {
            SCOPED_TRACE(k);
            ASSERT_EQ(source.getAviFrame(k), 0);
            const FrameDib d = source.currentFrame();
            ASSERT_TRUE(d);
            EXPECT_EQ(d.width(), 16);
            EXPECT_EQ(d.height(), 8);
            EXPECT_EQ(d.size, 40u + 16 * 3 * 8);
            EXPECT_EQ(std::count(d.data + 40, d.data + d.size, mark(k)), 16 * 3 * 8);
        }
    }
}

TEST_F(AviSource, PlaybackLoopGetsConvertsAndReleases) {
    ASSERT_EQ(open(numberedClip("loop.avi", small(8), 5)), 0);
    // Twelve ticks over five frames return to frame 0 twice, as a looping playback does.
    for (uint32_t tick = 0; tick < 12; ++tick) {
        const uint32_t k = tick % 5;
        SCOPED_TRACE(k);
        ASSERT_EQ(source.getAviFrame(k), 0);
        EXPECT_EQ(firstPixel(), mark(k));
        source.releaseAviFrame(k);
        // Frame 0 stays valid after its release; any other frame does not.
        EXPECT_EQ(bool(source.currentFrame()), k == 0);
        // The 8-bit conversion takes its colours from frame 0, so that frame has to outlive the
        // release of the others.
        ASSERT_TRUE(source.firstFrame());
        EXPECT_EQ(source.firstFrame().data[source.pixelOffset()], mark(0));
    }
}

TEST_F(AviSource, IndexBeyondTheEndChangesNothing) {
    ASSERT_EQ(open(numberedClip("end.avi", small(8), 4)), 0);
    ASSERT_EQ(source.getAviFrame(2), 0);
    const FrameDib before = source.currentFrame();
    EXPECT_EQ(source.getAviFrame(4), 1);
    // The largest index catches a bounds check that adds one to it, since the sum would wrap to 0
    // and look valid.
    EXPECT_EQ(source.getAviFrame(0xFFFFFFFFu), 1);
    // This compares the pointers, not the pixels: a refused fetch may not replace the current
    // frame's buffer even with equal content.
    EXPECT_EQ(source.currentFrame().data, before.data);
    EXPECT_EQ(firstPixel(), mark(2));
    source.releaseAviFrame(4);
    EXPECT_TRUE(source.currentFrame());
}

TEST_F(AviSource, ClearedFramesComeBackWithTheNextFetch) {
    AviFormat f = small(8);
    f.palette.assign(256, 0x336699);
    ASSERT_EQ(open(numberedClip("clear.avi", f, 6)), 0);
    source.clearFrames();
    EXPECT_FALSE(source.firstFrame());
    EXPECT_FALSE(source.currentFrame());
    // Fetching frame 3 must bring frame 0 back as well, because its colour table is needed to
    // convert the frame.
    ASSERT_EQ(source.getAviFrame(3), 0);
    const FrameDib first = source.firstFrame();
    ASSERT_TRUE(first);
    EXPECT_EQ(first.data[40], 0x99);  // frame 0's table
    EXPECT_EQ(first.data[source.pixelOffset()], mark(0));
    EXPECT_EQ(firstPixel(), mark(3));
}

TEST_F(AviSource, ALaterOpenReplacesTheFile) {
    AviFormat sixteen = small(8);
    sixteen.palette.assign(16, 0);
    sixteen.clrUsed = 16;
    ASSERT_EQ(open(numberedClip("a.avi", sixteen, 3)), 0);
    ASSERT_EQ(source.getAviFrame(2), 0);

    // The first clip had 16 entries and offset 104, so an offset of 40 shows that nothing of it is
    // kept.
    ASSERT_EQ(open(numberedClip("b.avi", small(32), 7)), 0);
    EXPECT_EQ(source.pixelOffset(), 40u);
    EXPECT_EQ(source.frameCount(), 7u);
    EXPECT_EQ(firstPixel(), mark(0));
    ASSERT_EQ(source.getAviFrame(6), 0);
    EXPECT_EQ(firstPixel(), mark(6));

    // A failed open also closes the file that was open before it; the source does not fall back to
    // the old clip.
    EXPECT_EQ(open(dir.path("gone.avi")), 1);
    expectClosed();
    EXPECT_EQ(source.getAviFrame(0), 1);
}

TEST_F(AviSource, ShortAndMissingFramesStayWithinTheirBuffers) {
    const AviFormat f = small(8);
    const size_t frameBytes = 16 * 8;
    // The four chunks hold 128, 10, 0 and 128 bytes, where a full frame takes 128.
    std::vector<std::vector<uint8_t>> frames = {
        filledFrame(f, 1), std::vector<uint8_t>(10, 2), {}, filledFrame(f, 4)};
    AviFormat lying = f;
    lying.length = 1000;
    ASSERT_EQ(open(dir.write("short.avi", makeAvi(lying, frames))), 0);
    EXPECT_EQ(source.frameCount(), 1000u);

    // A short frame is handed on whole, the rows it lacks black.
    ASSERT_EQ(source.getAviFrame(1), 0);
    FrameDib d = source.currentFrame();
    ASSERT_TRUE(d);
    ASSERT_EQ(d.size, 1064 + frameBytes);
    // Counting starts behind the colour table, since its grey entries contain the bytes 0 and 2
    // too.
    EXPECT_EQ(std::count(d.data + 1064, d.data + d.size, 2), 10);
    EXPECT_EQ(std::count(d.data + 1064, d.data + d.size, 0), long(frameBytes - 10));
    // An empty chunk is a dropped frame: it shows the picture before it.
    ASSERT_EQ(source.getAviFrame(2), 0);
    d = source.currentFrame();
    ASSERT_TRUE(d);
    EXPECT_EQ(std::count(d.data + 1064, d.data + d.size, 2), 10);

    // Frames the header promises but the file lacks are none.
    ASSERT_EQ(source.getAviFrame(500), 0);
    EXPECT_FALSE(source.currentFrame());
    ASSERT_EQ(source.getAviFrame(4), 0);
    EXPECT_FALSE(source.currentFrame());
    // And the file is still readable afterwards.
    ASSERT_EQ(source.getAviFrame(3), 0);
    EXPECT_EQ(firstPixel(), 4);
}

TEST_F(AviSource, FileCutInItsFramesOpensWithTheFramesItHolds) {
    const AviFormat f = small(24);
    std::vector<std::vector<uint8_t>> frames;
    for (uint32_t k = 0; k < 4; ++k) frames.push_back(filledFrame(f, mark(k)));
    const std::vector<uint8_t> whole = makeAvi(f, frames);
    const size_t chunk = 8 + frames[0].size();
    // Taken off are the index (8 bytes of chunk header and 4 entries of 16) and the last two frame
    // chunks of 8 + 384 bytes: 72 + 784 = 856 bytes.
    const size_t firstTwo = whole.size() - 8 - 4 * 16 - 2 * chunk;  // ends after frame 1
    ASSERT_EQ(open(dir.write("cut.avi", {whole.begin(), whole.begin() + long(firstTwo)})), 0);
    EXPECT_EQ(source.frameCount(), 4u);
    ASSERT_EQ(source.getAviFrame(1), 0);
    EXPECT_EQ(firstPixel(), mark(1));
    ASSERT_EQ(source.getAviFrame(3), 0);
    EXPECT_FALSE(source.currentFrame());
    ASSERT_EQ(source.getAviFrame(0), 0);
    EXPECT_EQ(firstPixel(), mark(0));
}

TEST_F(AviSource, TopDownRowsAreHandedOnAsStored) {
    AviFormat f = small(24);
    f.height = -8;
    std::vector<uint8_t> rows = filledFrame(f, 0);
    // A row is 16 * 3 = 48 bytes, so exactly one row is marked. If the rows were flipped on the
    // way, the 9s would turn up in the last row instead of at byte 40.
    std::fill(rows.begin(), rows.begin() + 48, 9);  // first stored row: the top of the picture
    ASSERT_EQ(open(dir.write("topdown.avi", makeAvi(f, {rows}))), 0);
    // The printed height has no sign, while the DIB keeps -8 so that the conversion can tell the
    // row order.
    EXPECT_EQ(diag.str().find(dir.path("topdown.avi") + " file details:\nWidth = 16, Height = 8,"), 0u);
    const FrameDib d = source.currentFrame();
    ASSERT_TRUE(d);
    EXPECT_EQ(d.height(), -8);
    EXPECT_EQ(d.data[40], 9);
    EXPECT_EQ(d.data[40 + 48], 0);
}

}  // namespace
}  // namespace halvex
