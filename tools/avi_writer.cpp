/*
 * Serialises one video stream as a RIFF/AVI file, low byte first. The constructor writes every
 * header at once, leaving zeros for the two sizes it cannot know yet, those of the whole file and
 * of the frame list. Each addFrame call appends one chunk and remembers its place, and finish
 * fills in the two sizes and appends the index. The calls must come in that order, on a stream
 * that can seek. makeAvi runs the whole sequence in memory.
 */
#include "tools/avi_writer.h"

#include <fstream>
#include <sstream>

namespace halvex {
namespace {

constexpr uint32_t kHasIndex = 0x10;  // avih flag
constexpr uint32_t kKeyFrame = 0x10;  // idx1 flag

// Shifting the bytes out one by one makes the file independent of the host's byte order: 0x10 is
// stored as 10 00 00 00.
void put32(std::ostream& out, uint32_t v) {
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    out.write(b, 4);
}
void put16(std::ostream& out, uint16_t v) {
    const char b[2] = {char(v), char(v >> 8)};
    out.write(b, 2);
}

// Overwrites a 32-bit value at `at` and returns to the end.
void patch32(std::ostream& out, std::streamoff at, uint32_t v) {
    // The put position must be at the end of the file on entry, because later chunks are appended
    // from wherever this leaves it.
    const std::streampos end = out.tellp();
    out.seekp(at);
    put32(out, v);
    out.seekp(end);
}

// Negating as unsigned keeps the most negative height defined: it gives 2147483648, where -h would
// overflow.
uint32_t absHeight(int32_t h) { return h < 0 ? uint32_t(0) - uint32_t(h) : uint32_t(h); }

}  // namespace

// Five pixels of 24 bits are 120 bits: (120 + 31) / 32 = 4 words, so 16 bytes. The sum is done in
// 64 bits, and a negative width counts as zero.
size_t dibRowBytes(int32_t width, uint16_t bitCount) {
    const uint64_t bits = uint64_t(width < 0 ? 0 : width) * bitCount;
    return size_t((bits + 31) / 32 * 4);
}

std::vector<uint32_t> greyPalette() {
    std::vector<uint32_t> p(256);
    for (uint32_t i = 0; i < 256; ++i) p[i] = i << 16 | i << 8 | i;
    return p;
}

AviWriter::AviWriter(std::ostream& out, const AviFormat& f, uint32_t frameCount)
    : out_(out), format_(f), chunkId_(f.compression == 0 ? fourcc("00db") : fourcc("00dc")) {
    const uint32_t length = f.length.value_or(frameCount);
    const uint32_t rows = absHeight(f.height);
    const uint32_t frameBytes = uint32_t(dibRowBytes(f.width, f.bitCount) * rows);
    // The sizes nest, each inner chunk adding 8 bytes for its id and length. With 256 palette
    // entries strf is 1064 bytes, strl 1140 and hdrl 1216. A field added to a header below must be
    // counted here too.
    const uint32_t strfSize = 40 + 4 * uint32_t(f.palette.size());
    const uint32_t strlSize = 4 + (8 + 56) + (8 + strfSize);
    const uint32_t hdrlSize = 4 + (8 + 56) + (8 + strlSize);

    out_.write("RIFF", 4);
    riffSizeAt_ = out_.tellp();
    put32(out_, 0);
    out_.write("AVI ", 4);

    out_.write("LIST", 4);
    put32(out_, hdrlSize);
    out_.write("hdrl", 4);
    out_.write("avih", 4);
    put32(out_, 56);
    // Microseconds per frame: rate 25 and scale 1 give 40000. A zero rate is written as 0 instead
    // of being divided by.
    put32(out_, f.rate ? uint32_t(uint64_t(f.scale) * 1000000u / f.rate) : 0);
    put32(out_, 0);  // max bytes per second
    put32(out_, 0);  // padding granularity
    put32(out_, f.index ? kHasIndex : 0);
    put32(out_, length);
    put32(out_, 0);           // initial frames
    put32(out_, 1);           // streams
    put32(out_, frameBytes);  // suggested buffer size
    put32(out_, f.fileWidth.value_or(uint32_t(f.width)));
    put32(out_, f.fileHeight.value_or(rows));
    for (int i = 0; i < 4; ++i) put32(out_, 0);

    out_.write("LIST", 4);
    put32(out_, strlSize);
    out_.write("strl", 4);
    out_.write("strh", 4);
    put32(out_, 56);
    put32(out_, f.streamType);
    put32(out_, f.compression);  // handler
    put32(out_, 0);              // flags
    put16(out_, 0);              // priority
    put16(out_, 0);              // language
    put32(out_, 0);              // initial frames
    put32(out_, f.scale);
    put32(out_, f.rate);
    put32(out_, 0);  // start
    put32(out_, length);
    put32(out_, frameBytes);
    put32(out_, 0xFFFFFFFFu);  // quality: default
    put32(out_, 0);            // sample size
    put16(out_, 0);
    put16(out_, 0);
    put16(out_, uint16_t(f.width));
    put16(out_, uint16_t(rows));

    out_.write("strf", 4);
    put32(out_, strfSize);
    put32(out_, 40);
    put32(out_, uint32_t(f.width));
    put32(out_, uint32_t(f.height));
    put16(out_, 1);  // planes
    put16(out_, f.bitCount);
    put32(out_, f.compression);
    put32(out_, frameBytes);  // size of image
    put32(out_, 0);
    put32(out_, 0);
    put32(out_, f.clrUsed);
    put32(out_, 0);  // colours important
    for (uint32_t rgb : f.palette) put32(out_, rgb & 0x00FFFFFFu);

    out_.write("LIST", 4);
    moviSizeAt_ = out_.tellp();
    put32(out_, 0);
    // Index offsets count from here, the "movi" fourcc, so the first frame has offset 4.
    moviStart_ = out_.tellp();
    out_.write("movi", 4);
    index_.reserve(frameCount);
}

void AviWriter::addFrame(std::span<const uint8_t> bytes, bool keyFrame) {
    const std::streamoff at = out_.tellp();
    // The recorded size leaves out the pad byte, but the next offset includes it: after a first
    // frame of 3 bytes (8 + 3 + 1) the second one is at 16.
    index_.push_back({uint32_t(at - moviStart_), uint32_t(bytes.size()), keyFrame});
    put32(out_, chunkId_);
    put32(out_, uint32_t(bytes.size()));
    out_.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (bytes.size() % 2) out_.put(0);  // chunks start on even offsets
}

void AviWriter::finish() {
    const std::streamoff moviEnd = out_.tellp();
    // The list size is measured before the index is written, since idx1 follows the list and is
    // not part of it.
    patch32(out_, moviSizeAt_, uint32_t(moviEnd - moviStart_));
    if (format_.index) {
        out_.write("idx1", 4);
        put32(out_, uint32_t(16 * index_.size()));
        for (const IndexEntry& e : index_) {
            put32(out_, chunkId_);
            put32(out_, e.keyFrame ? kKeyFrame : 0);
            put32(out_, e.offset);
            put32(out_, e.size);
        }
    }
    const std::streamoff end = out_.tellp();
    // The RIFF size excludes its own field and the "RIFF" before it: a file of 1000 bytes states
    // 992.
    patch32(out_, riffSizeAt_, uint32_t(end - riffSizeAt_ - 4));
    out_.flush();
}

std::vector<uint8_t> makeAvi(const AviFormat& format, const std::vector<std::vector<uint8_t>>& frames,
                             const std::vector<bool>& keyFrames) {
    std::stringstream s(std::ios::in | std::ios::out | std::ios::binary);
    AviWriter w(s, format, uint32_t(frames.size()));
    // Frames beyond the end of a short keyFrames list count as key frames.
    for (size_t i = 0; i < frames.size(); ++i) w.addFrame(frames[i], i >= keyFrames.size() || keyFrames[i]);
    w.finish();
    const std::string bytes = std::move(s).str();
    return {bytes.begin(), bytes.end()};
}

bool writeBytes(const std::string& path, std::span<const uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed open or write leaves the stream in a failed state, so this one test after the flush
    // covers them all.
    return bool(out.flush());
}

}  // namespace halvex
