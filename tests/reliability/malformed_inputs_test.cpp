// Damaged and odd inputs other than AVI files, through openFrameSource as
// the window and batch runs open them. Each is refused with one line that
// names it, or opens and gives every frame at the input's size or a reason
// that names the frame; nothing is read or written outside a buffer (the
// sanitizer build watches that).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <opencv2/imgcodecs.hpp>

#include "tests/support/tiff_writer.h"
#include "tests/video/video_fixture.h"
#include "video/open_frame_source.h"

namespace halvex {
namespace {

using Bytes = std::vector<uint8_t>;

// Binary mode keeps every byte as stored, which matters because the changes made to the result
// work on byte offsets and on the exact length.
Bytes readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The value grows by 3 per column and 700 per row from 100, so a 20 by 10 page asks for 100 at its
// first pixel and 100 + 57 + 6300 = 6457 at its last. The page is therefore not flat, unlike the
// constant one in flat.tif.
test::TiffPage ramp(uint32_t w, uint32_t h, uint16_t bits = 8) {
    return test::tiffPage(w, h, bits, 1,
                          [](uint32_t x, uint32_t y, uint16_t) { return 100 + x * 3 + y * 700; });
}

struct Case {
    const char* name;
    std::function<std::string(test::ScratchDir&)> make;  // the path to open
    // kEither accepts a refusal or an opened source, and whichever happens must then pass the
    // checks of that outcome in full.
    enum { kRefused, kOpens, kEither } outcome;
    const char* message = "";  // in the refusal or some frame's failure
};

TEST(MalformedInputs, RefusedOrReadWithinTheirBuffers) {
    test::ScratchDir dir;
    // Only builds a closure; the file is written when the case runs. The captures are copies
    // because the closure outlives these parameters.
    auto tiff = [](const char* name, std::vector<test::TiffPage> pages, bool big = false) {
        return [=](test::ScratchDir& d) {
            const std::string p = d.path(name);
            EXPECT_TRUE(test::writeTiff(p, pages, big));
            return p;
        };
    };
    // A good file with bytes changed or cut away.
    auto spoilt = [](std::function<std::string(test::ScratchDir&)> make, const char* name,
                     std::function<void(Bytes&)> change) {
        // The good file is made first and the changed bytes go out under a second name, so the
        // original stays whole on disk and the refusal can be checked for the damaged file's own
        // name.
        return [=](test::ScratchDir& d) {
            Bytes b = readAll(make(d));
            change(b);
            return d.write(name, b);
        };
    };
    // Shared by three cases, each of which writes good.tif afresh. A TIFF header holds the offset
    // of its first directory in bytes 4 to 7, so setting three of them to 0x7F gives at least
    // 0x7F7F7F in either byte order, over 8 million and far past the end of this small file.
    auto threePages = tiff("good.tif", {ramp(20, 10), ramp(20, 10), ramp(20, 10)});
    auto mp4 = [](test::ScratchDir& d) {
        const std::string png = d.path("f%02d.png");
        for (int k = 0; k < 8; ++k) {
            char name[16];
            std::snprintf(name, sizeof name, "f%02d.png", k);
            // Brightness runs from 0 to 210 in steps of 30, within 8 bits. Both sides are even, as
            // yuv420p needs.
            cv::imwrite(d.path(name), cv::Mat(48, 64, CV_8UC1, cv::Scalar(30 * k)));
        }
        const std::string out = d.path("good.mp4");
        // Needs ffmpeg on the path. The faststart flag moves the index ahead of the frame data, so
        // a cut at two thirds loses frames and not the index. Two cases run this in the same
        // folder, and -y lets the second overwrite good.mp4.
        const std::string cmd = "ffmpeg -loglevel error -y -framerate 10 -i '" + png +
                                "' -c:v libx264 -pix_fmt yuv420p -movflags +faststart '" + out + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return out;
    };
    const std::vector<Case> cases = {
        {"0-byte .mp4", [](test::ScratchDir& d) { return d.write("empty.mp4", {}); }, Case::kRefused,
         "empty.mp4"},
        {"0-byte .tif", [](test::ScratchDir& d) { return d.write("empty.tif", {}); }, Case::kRefused,
         "empty.tif"},
        {"0-byte .mkv", [](test::ScratchDir& d) { return d.write("empty.mkv", {}); }, Case::kRefused,
         "empty.mkv"},
        {"MP4 cut in its frames", spoilt(mp4, "cut.mp4", [](Bytes& b) { b.resize(b.size() * 2 / 3); }),
         Case::kEither},
        {"MP4 cut in its header", spoilt(mp4, "head.mp4", [](Bytes& b) { b.resize(60); }), Case::kRefused,
         "head.mp4"},
        {"TIFF pages of different sizes", tiff("sizes.tif", {ramp(20, 10), ramp(10, 20), ramp(20, 10)}),
         Case::kOpens, "page 2 (frame 1)"},
        {"TIFF 8- and 16-bit pages", tiff("depths.tif", {ramp(20, 10), ramp(20, 10, 16)}), Case::kOpens,
         "page 2 (frame 1)"},
        {"16-bit TIFF with a flat first page",
         tiff("flat.tif", {test::tiffPage(9, 9, 16, 1, [](uint32_t, uint32_t, uint16_t) { return 5; })}),
         Case::kRefused, "flat"},
        {"TIFF cut after its first page",
         spoilt(threePages, "cut.tif", [](Bytes& b) { b.resize(b.size() * 2 / 3); }), Case::kOpens},
        {"TIFF whose first directory points past the end",
         spoilt(threePages, "ifd.tif", [](Bytes& b) { b[4] = b[5] = b[6] = 0x7F; }), Case::kRefused,
         "ifd.tif"},
        {"TIFF first page's pixels overwritten",
         spoilt(threePages, "pixels.tif",
                [](Bytes& b) {
                    // The first page's pixels start at byte 8; its directory follows them.
                    for (size_t i = 8; i < 8 + 200 && i < b.size(); ++i) b[i] = 0xFF;
                }),
         Case::kOpens},
        {"BigTIFF cut short",
         spoilt(tiff("big.tif", {ramp(20, 10), ramp(20, 10)}, true), "bigcut.tif",
                [](Bytes& b) { b.resize(b.size() - 40); }),
         Case::kOpens},
        {"TIFF signature, then words",
         [](test::ScratchDir& d) {
             // The first four bytes are a valid little-endian signature, so "word" stands where
             // the directory offset belongs: 0x64726F77, about 1.7 billion in a file of 9 bytes.
             return d.write("words.tiff", {'I', 'I', '*', 0, 'w', 'o', 'r', 'd', 's'});
         },
         Case::kRefused, "words.tiff"},
        {"folder without pictures",
         [](test::ScratchDir& d) {
             // A subfolder of its own, since the shared scratch folder already holds pictures from
             // the MP4 cases.
             std::filesystem::create_directories(d.path("none"));
             d.write("none/readme.txt", {'x'});
             return d.path("none");
         },
         Case::kRefused, "holds no PNG, TIFF or JPEG pictures"},
        {"pattern that matches nothing", [](test::ScratchDir& d) { return d.path("img%05d.png"); },
         Case::kRefused, "no file matches the pattern"},
        {"folder with one broken PNG",
         [](test::ScratchDir& d) {
             std::filesystem::create_directories(d.path("pics"));
             for (int k = 1; k <= 3; ++k)
                 cv::imwrite(d.path("pics/p" + std::to_string(k) + ".png"),
                             cv::Mat(12, 16, CV_8UC1, cv::Scalar(9)));
             // p2.png is cut in place and keeps its name. It is second of three, so with frames
             // counted from 0 its failure is expected under frame 1.
             Bytes b = readAll(d.path("pics/p2.png"));
             b.resize(b.size() / 2);
             d.write("pics/p2.png", b);
             return d.path("pics");
         },
         Case::kOpens, "frame 1 ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.make(dir);
        Status status;
        const auto source = openFrameSource(path, status);
        // An input allowed either outcome is judged as a refusal only when no source came back;
        // otherwise it goes on to the frame checks.
        if (c.outcome == Case::kRefused || (c.outcome == Case::kEither && !source)) {
            EXPECT_FALSE(source);
            EXPECT_NE(status.message().find(c.message), std::string::npos) << status.message();
            EXPECT_EQ(status.message().find('\n'), std::string::npos) << status.message();
            continue;
        }
        // Ends the whole test, including the cases still to come, because the lines below
        // dereference the source.
        ASSERT_TRUE(source) << status.message();
        const SourceInfo& info = source->info();
        std::string failures;
        cv::Mat grey;
        // The cap of 64 bounds the work if a damaged file reports a huge frame count; the inputs
        // built here have at most 8 frames.
        for (int64_t k = 0; k < info.frameCount && k < 64; ++k) {
            const Status s = source->readGrey(k, grey);
            if (s) {
                // A frame that reads must have the size announced for the source, so the 10 by 20
                // page in sizes.tif has to fail and not come back in its own size.
                EXPECT_EQ(grey.cols, info.width);
                EXPECT_EQ(grey.rows, info.height);
            } else {
                EXPECT_NE(s.message().find(std::to_string(k)), std::string::npos) << s.message();
                failures += s.message() + "\n";
            }
        }
        // Checked after the loop because the expected text may come from any frame, and the good
        // frames around it add nothing to the list.
        EXPECT_NE(failures.find(c.message), std::string::npos) << failures;
        // Valid numbers end at frameCount - 1, so the count itself must be rejected.
        EXPECT_FALSE(source->readGrey(info.frameCount, grey).ok());
    }
}

}  // namespace
}  // namespace halvex
