/*
 * Feeds arbitrary bytes to the AVI, TIFF and permutation table readers and aborts when a result
 * contradicts what they promise. Each run function writes its input to a scratch file, opens it
 * through the reader, checks the outcome and, for pictures, plays a bounded number of frames. The
 * seed functions supply small inputs to start from, some regular and some odd on purpose. Paths,
 * tables and the frame buffer are static and shared between inputs, so the run functions must not
 * overlap within one process.
 */
#include "fuzz/fuzz_entries.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "tests/support/tiff_writer.h"
#include "tests/video/video_fixture.h"
#include "tools/avi_writer.h"
#include "tracker/combos.h"
#include "tracker/geometry.h"
#include "video/avi_file_source.h"
#include "video/convert_dib_to_frame.h"
#include "video/tiff_frame_source.h"

namespace halvex::fuzz {
namespace {

// Frames fetched per input: enough to reach seeks, rereads and the end of a
// short file, few enough to keep thousands of inputs a second.
constexpr uint32_t kMaxFramesPlayed = 64;
// The first factor is widened so that the product is computed as size_t.
constexpr size_t kComboCells = size_t{kComboRows} * kComboColumns;

// libFuzzer treats an abort as a crash and keeps the input that led to it. Unlike assert, this
// also works in a build with NDEBUG.
[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "contract broken: %s\n", what);
    std::abort();
}

// Being a function and not a macro, it has its arguments evaluated in every build; several checks
// fetch a frame inside the condition and depend on that.
void require(bool ok, const char* what) {
    if (!ok) broken(what);
}

// The input's file, removed again after each input: libFuzzer may end the
// process without running destructors.
struct ScratchFile {
    std::string path;
    explicit ScratchFile(const char* tag) : path(scratchPath(tag)) {}
};
// Holds a reference, so the path has to outlive the guard; callers pass a static one. The
// destructor runs on every return, including the one after a failed write, when part of a file may
// exist.
struct RemoveAfterUse {
    const std::string& path;
    ~RemoveAfterUse() { ::unlink(path.c_str()); }
};

bool writeFile(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    // The flush brings a write error such as a full disk to light here; left to the destructor, it
    // would go unnoticed and a truncated input would be tested.
    return bool(out.flush());
}

// Bytes a handed-on DIB must hold according to its own header.
size_t impliedSize(const FrameDib& d) {
    // At 8 bits a clrUsed of 0 stands for the full 256 entries. A 20 x -6 picture with 4 colours
    // needs 40 + 4 * 4 + 20 * 6 = 176 bytes.
    const uint32_t entries = d.bitCount() == 8 ? (d.clrUsed() ? d.clrUsed() : 256) : 0;
    // Widened before the sign is flipped, because the smallest 32-bit height has no positive
    // counterpart in 32 bits.
    const int64_t rows = d.height() < 0 ? -int64_t(d.height()) : d.height();
    return 40 + 4 * size_t(entries) + dibRowBytes(d.width(), d.bitCount()) * size_t(rows);
}

// The frame buffer lives on the heap at its exact size, so that a write past
// its end lands in the sanitizer's red zone.
uint8_t* frameBuffer() {
    // Allocated once and not cleared between frames, so it holds whatever the last conversion
    // left.
    static const std::unique_ptr<uint8_t[]> buffer(new uint8_t[kImageBytes]);
    return buffer.get();
}

// The index must be below frameCount. A return of 0 from getAviFrame does not promise a picture:
// an empty frame is accepted and skips the conversion, but is still released.
void playFrame(AviFileSource& source, uint32_t index, ConvertScratch& scratch) {
    require(source.getAviFrame(index) == 0, "getAviFrame refused a frame below frameCount");
    const FrameDib current = source.currentFrame();
    if (current) {
        require(current.size >= impliedSize(current), "frame holds fewer bytes than its header states");
        convertDibToFrame(current, source.firstFrame(), source.pixelOffset(), frameBuffer(), scratch);
    }
    source.releaseAviFrame(index);
}

// A table on the heap (320 kB is too much for a stack frame).
struct HeapCombos {
    // The array is wrapped in a struct because make_unique does not accept an array type of fixed
    // size.
    ComboTable cells;
};

const ComboTable& referenceCombos() {
    // Built on the first call and kept for the whole process, so later inputs don't pay for it
    // again.
    static const auto table = [] {
        auto t = std::make_unique<HeapCombos>();
        buildCombos(t->cells);
        return t;
    }();
    return table->cells;
}

// Writes one digit per cell, row after row with no separators, so cell (r, c) lands at r *
// kComboColumns + c. The seeds cut and swap characters by that rule.
std::string combosText(const ComboTable& t) {
    std::string text;
    text.reserve(kComboCells);
    for (uint32_t r = 0; r < kComboRows; ++r)
        for (uint32_t c = 0; c < kComboColumns; ++c) text.push_back(char('0' + t[r][c]));
    return text;
}

std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// Stays within 16 to 215, inside the nominal video luma range. Row 5 of frame 2 gives 16 + (14 +
// 15) = 45.
int rampLuma(int frame, int row) { return 16 + (frame * 7 + row * 3) % 200; }

}  // namespace

std::string scratchPath(const char* tag) {
    // Prefers the memory-backed directory, which spares the disk a write per input. The process id
    // keeps parallel fuzzing processes apart, and the tag separates the files of one process.
    const char* dir = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/halvex-fuzz-" + std::to_string(::getpid()) + "-" + tag;
}

// Returns the reader's open result, or -1 when the scratch file could not be written and nothing
// was tested.
int runAviInput(const uint8_t* data, size_t size) {
    static const ScratchFile file("input.avi");
    const std::string& path = file.path;
    const RemoveAfterUse remove{path};
    if (!writeFile(path, data, size)) return -1;

    AviFileSource source;
    std::ostringstream diag;
    const Status opened = source.openAviFile(path, diag);
    const int result = source.lastOpenResult();
    // Only an opened file goes on to be played. A refusal must be non-fatal, carry a message and
    // leave the source closed; a fatal result must travel unchanged as the exit status. A value
    // outside these groups is itself a breach.
    switch (result) {
        case kAviOpened:
            require(opened.ok(), "an open that succeeded reported a failure");
            break;
        case kAviCannotOpen:
        case kAviNotAvi:
        case kAviNoVideo:
        case kAviNoFrame:
            require(!opened.ok() && !opened.fatal(), "a refused open did not report a refusal");
            require(!opened.message().empty(), "a refused open composed no message");
            require(!source.isOpen() && source.getAviFrame(0) == 1, "a refused open left frames to fetch");
            return result;
        case kAviTooLarge:
        case kAviNoFormat:
        case kAviNoMemory:
            require(opened.exitCode() == result, "a fatal open does not carry its exit status");
            return result;  // the program ends here
        default:
            broken("openAviFile gave an unknown result");
    }
    require(source.isOpen() && source.frameCount() >= 1, "an opened file has no frames");
    const FrameDib first = source.firstFrame();
    // Frame 0 is checked before playing because every conversion below also receives it, together
    // with the pixel offset.
    require(bool(first) && first.size >= impliedSize(first), "frame 0 does not hold its header's bytes");
    require(source.pixelOffset() <= first.size, "pixel offset beyond frame 0");

    ConvertScratch scratch;
    const uint32_t n = source.frameCount();
    const uint32_t played = std::min(n, kMaxFramesPlayed);
    for (uint32_t k = 0; k < played; ++k) playFrame(source, k, scratch);
    // Back and forth as the slider does: a seek backwards and the last frame.
    playFrame(source, played / 2, scratch);
    // With 3 frames the order is 0, 1, 2, 1, 2; with 200 it is 0 to 63, then 32, then 199, so the
    // end of a long file is reached without playing all of it.
    playFrame(source, n - 1, scratch);
    require(source.getAviFrame(n) == 1, "a frame past the end was handed out");
    return result;
}

// Returns 1 for a stack that opened, 0 for one refused with a message and -1 when the scratch file
// could not be written.
int runTiffInput(const uint8_t* data, size_t size) {
    static const ScratchFile file("input.tif");
    const std::string& path = file.path;
    const RemoveAfterUse remove{path};
    if (!writeFile(path, data, size)) return -1;

    Status status;
    // Opened for measuring half the time: then a flat first 16-bit page opens too.
    const bool measuring = size % 2 == 1;
    // The parity of the size picks the mode, so an input replays the same way and no byte of it is
    // spent on a flag.
    const std::unique_ptr<TiffFrameSource> source = TiffFrameSource::open(path, status, measuring);
    if (!source) {
        require(!status.message().empty(), "a refused stack gave no message");
        return 0;
    }
    if (measuring) source->takeStatedCalibration();
    const SourceInfo& info = source->info();
    // An infinite value would pass the comparisons alone, hence isfinite. A pixel size of 0 is
    // accepted, a rate of 0 is not.
    require(info.fps > 0 && std::isfinite(info.fps) && info.micronsPerPixel >= 0 &&
                std::isfinite(info.micronsPerPixel),
            "a stated calibration out of reach was taken");
    require(!source->particulars().empty(), "a stack has no particulars");
    require(info.width > 0 && info.height > 0 && info.frameCount >= 1, "an opened stack has no pictures");
    cv::Mat grey;
    // A page may fail as long as it says why. One that succeeds must be 8-bit grey at the stack's
    // size, whatever the page's own depth or size. The same Mat serves every read, so stale
    // contents from the page before are part of the test.
    auto read = [&](int64_t k) {
        const Status s = source->readGrey(k, grey);
        if (s) {
            require(grey.type() == CV_8UC1 && grey.cols == info.width && grey.rows == info.height,
                    "a page came out at another size");
        } else {
            require(!s.message().empty(), "a page failed without a message");
        }
    };
    const int64_t played = std::min<int64_t>(info.frameCount, kMaxFramesPlayed);
    for (int64_t k = 0; k < played; ++k) read(k);
    read(played / 2);
    read(info.frameCount - 1);
    // Returning to the first page right after the last one tests the longest jump backwards.
    read(0);
    require(!source->readGrey(info.frameCount, grey), "a page past the end was handed out");
    require(!source->particulars().empty(), "no particulars");
    return 1;
}

// Parses the text directly, then loads the same bytes from a file and demands that both ways
// agree. Returns whether the text made a usable table.
bool runCombosInput(const uint8_t* data, size_t size) {
    static const ScratchFile file("combos.dat");
    const std::string& path = file.path;
    static const auto directTable = std::make_unique<HeapCombos>();
    static const auto loadedTable = std::make_unique<HeapCombos>();
    ComboTable& direct = directTable->cells;
    ComboTable& loaded = loadedTable->cells;

    // A short text fills only the leading cells. Without clearing, the rest would keep digits of
    // the previous input and spoil both the verdict and the comparison.
    std::memset(direct, 0, sizeof(ComboTable));
    const size_t filled = fillCombosFromText(reinterpret_cast<const char*>(data), size, direct);
    require(filled == std::min(size, kComboCells), "fillCombosFromText filled the wrong number of cells");
    for (size_t k = 0; k < filled; ++k) {
        const char ch = char(data[k]);
        // A character that is not a digit still takes up a cell, as 0: the text "12x3" gives 1, 2,
        // 0, 3.
        const uint8_t want = ch >= '0' && ch <= '9' ? uint8_t(ch - '0') : 0;
        require(direct[k / kComboColumns][k % kComboColumns] == want, "a cell does not hold its character");
    }

    const bool usable = combosUsable(direct);
    const RemoveAfterUse remove{path};
    if (!writeFile(path, data, size)) return usable;
    // The loaded table is not cleared first: it still holds the previous input's result, so a
    // loader that wrote nothing is caught whenever the expected table differs.
    const Status outcome = loadCombos(path, loaded);
    // An unusable file must leave the complete built-in table behind, not a partly read one, and
    // still report a failure.
    const ComboTable& expected = usable ? direct : referenceCombos();
    require(std::memcmp(loaded, expected, sizeof(ComboTable)) == 0, "loadCombos left the wrong table");
    require(outcome.ok() == usable, "loadCombos' status does not match the table's use");
    require(outcome.ok() || !outcome.message().empty(), "loadCombos failed without saying why");
    return usable;
}

std::vector<std::vector<uint8_t>> aviSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    auto add = [&](const AviFormat& f, uint32_t frames) {
        std::vector<std::vector<uint8_t>> rows;
        for (uint32_t k = 0; k < frames; ++k) {
            std::vector<uint8_t> frame(dibRowBytes(f.width, f.bitCount) * size_t(std::abs(f.height)));
            // The value wraps at 256: byte 20 of frame 1 is 260 + 29 = 289, stored as 33.
            // Neighbouring bytes and successive frames therefore differ.
            for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 13 + k * 29);
            rows.push_back(std::move(frame));
        }
        seeds.push_back(makeAvi(f, rows));
    };
    for (const uint16_t depth : {8, 16, 24, 32}) {
        AviFormat f;
        f.width = 24;
        f.height = 10;
        f.bitCount = depth;
        if (depth == 8) f.palette = greyPalette();
        add(f, 3);
    }
    // Both seeds below use this one format. The second changes a few fields and inherits the
    // width, the depth and the four-colour palette.
    AviFormat f;
    f.width = 20;
    f.height = -6;  // top row first
    f.bitCount = 8;
    f.palette = {0x000000, 0x404040, 0x808080, 0xffffff};
    f.clrUsed = 4;
    f.index = false;
    add(f, 4);
    f.height = 6;
    f.clrUsed = 300;  // more entries than a byte can index
    f.index = true;
    f.length = 9;  // headers promise more frames than the file holds
    add(f, 2);
    // Compressed frames go through a decoder: one intra-only codec and one
    // with frames held back.
    for (const char* codec : {"mjpeg", "mpeg4"}) {
        const test::Encoded e = test::encodeGrey(codec, 32, 16, 6, 3, rampLuma);
        // An encoder that yields no packets only costs its own seed; the others are still
        // returned.
        if (e.packets.empty()) continue;
        AviFormat c;
        c.width = 32;
        c.height = 16;
        c.bitCount = 24;
        c.compression = std::strcmp(codec, "mjpeg") == 0 ? fourcc("MJPG") : fourcc("FMP4");
        // The key frame flags go into the file because an mpeg4 frame can depend on earlier ones,
        // so a seek has to know where decoding can start.
        seeds.push_back(makeAvi(c, e.packets, e.keyFrames));
    }
    return seeds;
}

std::vector<std::vector<uint8_t>> tiffSeeds() {
    using test::tiffPage;
    const std::string path = scratchPath("seed.tif");
    std::vector<std::vector<uint8_t>> seeds;
    // The writers work on a path, so each stack goes through a scratch file and is read back as
    // bytes. A stack that cannot be written is left out.
    auto add = [&](const std::vector<test::TiffPage>& pages, bool big) {
        if (!test::writeTiff(path, pages, big)) return;
        std::ifstream in(path, std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ::unlink(path.c_str());
    };
    // The largest value on a 12 x 9 page with three samples is 77 + 104 + 6 = 187, which fits even
    // 8-bit samples without wrapping.
    auto ramp = [](uint32_t x, uint32_t y, uint16_t s) { return x * 7 + y * 13 + s * 3; };
    auto pages = [&](uint16_t bits, uint16_t samples, uint16_t compression) {
        std::vector<test::TiffPage> p;
        for (int k = 0; k < 3; ++k) {
            p.push_back(tiffPage(12, 9, bits, samples, ramp));
            p.back().compression = compression;
        }
        return p;
    };
    add(pages(8, 1, COMPRESSION_NONE), false);
    add(pages(16, 1, COMPRESSION_NONE), false);
    add(pages(8, 3, COMPRESSION_NONE), false);
    add(pages(16, 3, COMPRESSION_LZW), false);
    add(pages(8, 1, COMPRESSION_ADOBE_DEFLATE), true);
    add(pages(8, 1, COMPRESSION_PACKBITS), false);
    // Floating-point (grey and RGB, one compressed) and signed pages.
    add(pages(32, 1, COMPRESSION_NONE), false);
    add(pages(32, 3, COMPRESSION_LZW), false);
    // Tiles, cut at the right and bottom edges (12 x 9 pictures in 16 px tiles).
    std::vector<test::TiffPage> tiled = pages(16, 3, COMPRESSION_ADOBE_DEFLATE);
    for (test::TiffPage& page : tiled) page.tile = 16;
    add(tiled, false);
    std::vector<test::TiffPage> signedPages = pages(16, 1, COMPRESSION_NONE);
    for (test::TiffPage& page : signedPages) page.format = SAMPLEFORMAT_INT;
    add(signedPages, false);
    // The middle page is 5 x 4 between two of 12 x 9. It leads to the size check in runTiffInput,
    // where it must come out at the stack's size or fail with a message.
    std::vector<test::TiffPage> mixed = pages(8, 1, COMPRESSION_NONE);
    mixed[1] = tiffPage(5, 4, 8, 1, ramp);  // a page of another size
    add(mixed, false);
    // A thumbnail after each frame, as Zeiss LSM files hold them.
    std::vector<test::TiffPage> thumbnails;
    for (const test::TiffPage& page : pages(8, 1, COMPRESSION_NONE)) {
        thumbnails.push_back(page);
        thumbnails.push_back(tiffPage(4, 3, 8, 3, ramp));
        thumbnails.back().thumbnail = true;
    }
    add(thumbnails, false);
    // The frame interval and pixel size, as ImageJ and OME-TIFF state them.
    std::vector<test::TiffPage> stated = pages(8, 1, COMPRESSION_NONE);
    // An interval of 40 ms is 25 frames a second, and 6.25 pixels per micron make a pixel 0.16
    // microns wide.
    stated[0].description = "ImageJ=1.54f\nimages=3\nframes=3\nunit=micron\nfinterval=40\ntunit=ms\n";
    stated[0].xResolution = 6.25f;
    add(stated, false);
    // Planes 0 and 2 lie 0.2 s apart, which is 0.1 s per frame, with no entry for plane 1. The
    // page keeps the resolution set above, so the file also states a second, different pixel size.
    stated[0].description =
        "<?xml version=\"1.0\"?><OME><Image ID=\"Image:0\"><Pixels SizeT=\"3\" PhysicalSizeX=\"0.2\">"
        "<Plane TheT=\"0\" DeltaT=\"0.5\"/><Plane TheT=\"2\" DeltaT=\"0.7\" "
        "DeltaTUnit=\"s\"/></Pixels></Image></OME>";
    add(stated, false);
    // A recording split over files, the input itself first.
    stated[0].description =
        "<OME><Image ID=\"Image:0\"><Pixels SizeT=\"6\"><TiffData FirstT=\"0\"><UUID FileName=\"input.tif\">u"
        "</UUID></TiffData><TiffData FirstT=\"3\"><UUID FileName=\"input_1.tif\">v</UUID></TiffData></Pixels>"
        "</Image></OME>";
    // Six time points are stated while the seed brings three pages, and runTiffInput creates no
    // input_1.tif, so the reader meets a recording whose second part is absent.
    add(stated, false);
    // ImageJ's one-page stacks, whose other pictures follow the page's.
    for (const bool bigEndian : {true, false}) {
        if (!test::writeImageJStack(path, pages(16, 1, COMPRESSION_NONE), bigEndian)) continue;
        std::ifstream in(path, std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ::unlink(path.c_str());
    }
    return seeds;
}

std::vector<std::vector<uint8_t>> combosSeeds() {
    const std::string whole = combosText(referenceCombos());
    std::vector<std::vector<uint8_t>> seeds;
    seeds.push_back(bytesOf(whole));
    seeds.push_back(bytesOf(whole.substr(0, 5040 * kComboColumns)));      // just the rows checked
    seeds.push_back(bytesOf(whole.substr(0, 5040 * kComboColumns - 2)));  // row 5039 lacks its 7th entry
    std::string swapped = whole;
    std::swap(swapped[8 * 7], swapped[8 * 7 + 1]);  // row 7 repeats another row
    seeds.push_back(bytesOf(swapped));
    std::string lines;
    // Each line break fills a cell with 0, so row 1 starts one cell late, row 2 two cells late,
    // and so on.
    for (size_t k = 0; k < 720 * kComboColumns; k += kComboColumns)
        lines += whole.substr(k, kComboColumns) + "\n";
    seeds.push_back(bytesOf(lines));  // line breaks shift the rows
    // With no text at all, no cell is filled and the table stays at zero.
    seeds.push_back({});
    return seeds;
}

}  // namespace halvex::fuzz
