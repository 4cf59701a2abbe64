// Multi-page TIFF stacks: every layout the source reads gives each page's
// grey picture by index in any order; 16-bit pages share the first page's
// stretch; pages that differ or break are reported by number.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include <sys/resource.h>

#include "tests/support/tiff_writer.h"
#include "tests/video/video_fixture.h"
#include "video/open_frame_source.h"
#include "video/tiff_frame_source.h"

namespace halvex {
namespace {

using test::tiffPage;
using test::TiffPage;

constexpr uint32_t kW = 24;
constexpr uint32_t kH = 20;

// Page k's grey at (x, y): a different ramp on every page.
int greyAt(int k, uint32_t x, uint32_t y) { return (20 * k + 3 * int(x) + 5 * int(y)) % 250; }

// Whether an 8-bit frame holds greyAt(k, ...) in every pixel.
bool matchesGrey(const cv::Mat& grey, int k) {
    if (grey.type() != CV_8UC1 || grey.cols != int(kW) || grey.rows != int(kH)) return false;
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x)
            if (grey.at<uint8_t>(int(y), int(x)) != greyAt(k, x, y)) return false;
    return true;
}

TEST(TiffFrameSource, EveryLayoutGivesEachPageByIndex) {
    test::ScratchDir dir;
    struct Case {
        const char* name;
        uint16_t samples;
        bool bigTiff;
        uint16_t compression;
        uint32_t tile = 0;  // tiles of 16 px: 2 x 2 of them, those on the right and bottom cut
    };
    for (const Case c :
         {Case{"8-bit grey", 1, false, COMPRESSION_NONE}, Case{"8-bit RGB", 3, false, COMPRESSION_NONE},
          Case{"8-bit grey BigTIFF", 1, true, COMPRESSION_NONE},
          Case{"8-bit grey deflate", 1, false, COMPRESSION_ADOBE_DEFLATE},
          Case{"8-bit grey tiles", 1, false, COMPRESSION_NONE, 16},
          Case{"8-bit RGB tiles deflate", 3, false, COMPRESSION_ADOBE_DEFLATE, 16}}) {
        SCOPED_TRACE(c.name);
        std::vector<TiffPage> pages;
        for (int k = 0; k < 4; ++k) {
            // RGB channels differ: v, v + 1, v + 2, whose sum / 3 is v + 1.
            pages.push_back(tiffPage(kW, kH, 8, c.samples, [k](uint32_t x, uint32_t y, uint16_t s) {
                return greyAt(k, x, y) + s;
            }));
            pages.back().compression = c.compression;
            pages.back().tile = c.tile;
        }
        const std::string path = dir.path(std::string(c.name) + ".tif");
        ASSERT_TRUE(test::writeTiff(path, pages, c.bigTiff));
        Status status;
        auto source = openFrameSource(path, status);
        ASSERT_TRUE(source) << status.message();
        EXPECT_EQ(source->info().width, int(kW));
        EXPECT_EQ(source->info().height, int(kH));
        EXPECT_EQ(source->info().frameCount, 4);
        EXPECT_FALSE(source->info().fpsKnown);
        EXPECT_EQ(source->info().kind, c.bigTiff ? "BigTIFF" : "TIFF");
        const std::string text = source->particulars();
        EXPECT_NE(text.find(path + " file details:\nWidth = 24, Height = 20, FPS = unknown (1.00 assumed)\n"
                                   "Total Video Frames = 4, Length = 4 sec."),
                  std::string::npos)
            << text;
        cv::Mat grey;
        for (const int k : {0, 1, 3, 2, 2, 0, 1, 2, 3}) {
            SCOPED_TRACE(k);
            ASSERT_TRUE(source->readGrey(k, grey).ok());
            ASSERT_EQ(grey.type(), CV_8UC1);
            for (const auto& [x, y] : {std::pair{0u, 0u}, std::pair{kW - 1, 0u}, std::pair{5u, kH - 1}})
                EXPECT_EQ(grey.at<uint8_t>(int(y), int(x)), greyAt(k, x, y) + (c.samples == 3 ? 1 : 0))
                    << x << "," << y;
        }
        EXPECT_FALSE(source->readGrey(4, grey).ok());
    }
}

TEST(TiffFrameSource, SixteenBitPagesShareTheFirstPagesStretch) {
    test::ScratchDir dir;
    // Page 0: 1000 pixels over 1000..1999 (one each), so the 0.1 % level is
    // 1000 and the 99.9 % level 1998. Page 1 reaches beyond both.
    const uint32_t w = 40, h = 25;
    auto page0 = tiffPage(w, h, 16, 1, [](uint32_t x, uint32_t y, uint16_t) { return 1000 + y * w + x; });
    auto page1 = tiffPage(w, h, 16, 1, [](uint32_t x, uint32_t, uint16_t) { return x < 20 ? 500 : 3000; });
    auto page2 = tiffPage(w, h, 16, 1, [](uint32_t, uint32_t, uint16_t) { return 1499; });
    const std::string path = dir.path("wide.tiff");
    ASSERT_TRUE(test::writeTiff(path, {page0, page1, page2}));
    Status status;
    auto source = openFrameSource(path, status);
    ASSERT_TRUE(source) << status.message();
    EXPECT_NE(source->particulars().find("stretched linearly from 1000..1998 to 0..255"), std::string::npos)
        << source->particulars();
    cv::Mat grey;
    ASSERT_TRUE(source->readGrey(0, grey).ok());
    EXPECT_EQ(grey.at<uint8_t>(0, 0), 0);
    EXPECT_EQ(grey.at<uint8_t>(h - 1, w - 1), 255);
    EXPECT_EQ(grey.at<uint8_t>(0, 1), 0);  // 1001 -> 0.26 -> 0
    EXPECT_EQ(grey.at<uint8_t>(0, 2), 1);  // 1002 -> 0.51 -> 1
    ASSERT_TRUE(source->readGrey(1, grey).ok());
    EXPECT_EQ(grey.at<uint8_t>(0, 0), 0);
    EXPECT_EQ(grey.at<uint8_t>(0, 39), 255);
    ASSERT_TRUE(source->readGrey(2, grey).ok());
    EXPECT_EQ(grey.at<uint8_t>(3, 3), 128);  // (1499 - 1000) * 255 / 998 = 127.5, rounded up
    // Measuring reads the levels themselves, beyond the stretch's too.
    cv::Mat levels;
    ASSERT_TRUE(source->readLevels(1, levels).ok());
    ASSERT_EQ(levels.type(), CV_16UC1);
    EXPECT_EQ(levels.at<uint16_t>(0, 0), 500);
    EXPECT_EQ(levels.at<uint16_t>(0, 39), 3000);
    ASSERT_TRUE(source->readLevels(0, levels).ok());
    EXPECT_EQ(levels.at<uint16_t>(0, 1), 1001);
    ASSERT_TRUE(source->readGrey(0, grey).ok());
    EXPECT_EQ(grey.at<uint8_t>(h - 1, w - 1), 255);
}

// Deconvolution and background correction write 32-bit floating-point
// stacks, and some cameras signed 16-bit ones. Signed samples are offset by
// half their range, exactly; floats go through one linear map fixed from the
// first page (its range onto the middle third of 16-bit levels), the same
// for every page and for ImageJ's one-page stacks in either byte order.
TEST(TiffFrameSource, SignedAndFloatingPointStacksAreReadAsLevels) {
    test::ScratchDir dir;
    // Signed 16-bit: -1000 + 40 * grey, some of it below zero.
    std::vector<TiffPage> signedPages;
    for (int k = 0; k < 3; ++k) {
        signedPages.push_back(tiffPage(kW, kH, 16, 1, [k](uint32_t x, uint32_t y, uint16_t) {
            return -1000 + 40 * int(greyAt(k, x, y));
        }));
        signedPages.back().format = SAMPLEFORMAT_INT;
    }
    const std::string signedPath = dir.path("signed.tif");
    ASSERT_TRUE(test::writeTiff(signedPath, signedPages));
    Status status;
    auto source = openFrameSource(signedPath, status);
    ASSERT_TRUE(source) << status.message();
    EXPECT_NE(source->particulars().find("16-bit signed grey pages"), std::string::npos)
        << source->particulars();
    cv::Mat levels, grey;
    for (const int k : {2, 0, 1}) {
        ASSERT_TRUE(source->readLevels(k, levels).ok());
        ASSERT_EQ(levels.type(), CV_16UC1);
        for (const auto& [x, y] : {std::pair{0u, 0u}, std::pair{kW - 1, 3u}, std::pair{7u, kH - 1}})
            EXPECT_EQ(levels.at<uint16_t>(int(y), int(x)), 32768 - 1000 + 40 * int(greyAt(k, x, y)));
    }

    // Floats: the first page spans 2.5 .. 2.5 + 0.01 * 255 (or less); a
    // later page reaches beyond it, and holds a pixel that is no number.
    auto value = [](int k, uint32_t x, uint32_t y) { return 2.5f + 0.01f * float(greyAt(k, x, y)); };
    for (const uint16_t bits : {32, 64}) {
        SCOPED_TRACE(bits);
        std::vector<TiffPage> floatPages;
        for (int k = 0; k < 3; ++k)
            floatPages.push_back(tiffPage(kW, kH, bits, 1, [&, k](uint32_t x, uint32_t y, uint16_t) {
                if (k == 2 && x == 1 && y == 1) return std::nanf("");
                return k == 1 && x == 0 ? value(k, x, y) + 1.0f : value(k, x, y);
            }));
        float low = INFINITY, high = -INFINITY;
        for (uint32_t y = 0; y < kH; ++y)
            for (uint32_t x = 0; x < kW; ++x) {
                low = std::min(low, value(0, x, y));
                high = std::max(high, value(0, x, y));
            }
        ASSERT_LT(low, high);
        const double span = double(high) - double(low);
        auto expected = [&](float v) {
            return int(
                std::lround(std::clamp((double(v) - (low - span)) * 65535.0 / (3 * span), 0.0, 65535.0)));
        };
        for (TiffPage& page : floatPages) page.tile = bits == 64 ? 16 : 0;  // in tiles, or strips
        const std::string floatPath = dir.path("float" + std::to_string(bits) + ".tif");
        ASSERT_TRUE(test::writeTiff(floatPath, floatPages));
        for (const bool bigEndian : {false, true}) {
            const std::string oneStack =
                dir.path((bigEndian ? "ij-mm" : "ij-ii") + std::to_string(bits) + ".tif");
            ASSERT_TRUE(test::writeImageJStack(oneStack, floatPages, bigEndian));
            for (const std::string& path : {floatPath, oneStack}) {
                SCOPED_TRACE(path);
                source = openFrameSource(path, status);
                ASSERT_TRUE(source) << status.message();
                ASSERT_EQ(source->info().frameCount, 3);
                EXPECT_NE(source->particulars().find(std::to_string(bits) + "-bit floating-point grey pages"),
                          std::string::npos);
                EXPECT_NE(source->particulars().find("onto 21845..43690"), std::string::npos)
                    << source->particulars();
                for (const int k : {1, 0, 2}) {
                    SCOPED_TRACE(k);
                    ASSERT_TRUE(source->readLevels(k, levels).ok());
                    ASSERT_EQ(levels.type(), CV_16UC1);
                    for (uint32_t y = 0; y < kH; ++y)
                        for (uint32_t x = 0; x < kW; ++x) {
                            const float v = k == 2 && x == 1 && y == 1 ? low
                                            : k == 1 && x == 0         ? value(k, x, y) + 1.0f
                                                                       : value(k, x, y);
                            ASSERT_EQ(levels.at<uint16_t>(int(y), int(x)), expected(v)) << x << "," << y;
                        }
                    // The window shows them through the 16-bit stretch.
                    ASSERT_TRUE(source->readGrey(k, grey).ok());
                    EXPECT_EQ(grey.type(), CV_8UC1);
                }
            }
        }
    }
    // Other sample formats are refused by name.
    TiffPage wide = tiffPage(kW, kH, 16, 1, [](uint32_t, uint32_t, uint16_t) { return 1; });
    wide.format = SAMPLEFORMAT_IEEEFP;  // 16-bit floats
    ASSERT_TRUE(test::writeTiff(dir.path("half.tif"), {wide}));
    EXPECT_FALSE(openFrameSource(dir.path("half.tif"), status));
    EXPECT_NE(status.message().find("16-bit floating-point samples cannot be read"), std::string::npos)
        << status.message();
}

// ImageJ writes a stack past 4 GB as one page whose description gives the
// number of pictures, stored one after another from the page's pixels in
// the file's byte order. Read as one page only, such a recording would be
// tracked for its first frame and reported as done.
TEST(TiffFrameSource, ImageJStacksOfOnePageGiveEveryPicture) {
    test::ScratchDir dir;
    struct Case {
        const char* name;
        uint16_t bits;
        bool bigEndian;
        size_t cut;         // bytes missing from the file's end
        const char* claim;  // the description's picture count, if not 5
        int64_t frames;
        const char* note;
    };
    const Case cases[] = {
        {"16-bit, ImageJ's byte order", 16, true, 0, "", 5, "its 5 pictures stored one after another"},
        {"16-bit, little-endian", 16, false, 0, "", 5, "its 5 pictures stored one after another"},
        {"8-bit", 8, true, 0, "", 5, "its 5 pictures stored one after another"},
        {"the last picture cut short", 16, true, 7, "", 4, "the file holds 4 whole ones"},
        {"fewer claimed than stored", 16, false, 0, "3", 3, "its 3 pictures"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TiffPage> pages;
        for (int k = 0; k < 5; ++k)
            pages.push_back(tiffPage(kW, kH, c.bits, 1, [&](uint32_t x, uint32_t y, uint16_t) {
                return c.bits == 16 ? 1000 + 257 * greyAt(k, x, y) : greyAt(k, x, y);
            }));
        const std::string path = dir.path(std::string(c.name) + ".tif");
        ASSERT_TRUE(test::writeImageJStack(path, pages, c.bigEndian, c.cut, c.claim));
        Status status;
        auto source = openFrameSource(path, status);
        ASSERT_TRUE(source) << status.message();
        EXPECT_EQ(source->info().frameCount, c.frames);
        EXPECT_NE(source->particulars().find(c.note), std::string::npos) << source->particulars();
        cv::Mat levels;
        for (int k : {3, 0, 2, 1, 4}) {  // any order
            if (k >= c.frames) {
                EXPECT_FALSE(source->readLevels(k, levels).ok());
                continue;
            }
            SCOPED_TRACE(k);
            ASSERT_TRUE(source->readLevels(k, levels).ok());
            ASSERT_EQ(levels.depth(), c.bits == 16 ? CV_16U : CV_8U);
            for (uint32_t y = 0; y < kH; ++y)
                for (uint32_t x = 0; x < kW; ++x) {
                    const int want = c.bits == 16 ? 1000 + 257 * greyAt(k, x, y) : greyAt(k, x, y);
                    const int got = c.bits == 16 ? levels.at<uint16_t>(int(y), int(x))
                                                 : levels.at<uint8_t>(int(y), int(x));
                    ASSERT_EQ(got, want) << x << "," << y;
                }
        }
    }
}

// A hyperstack's pages run through its channels (or focal planes) within
// each time point. Measured as frames, they would be a series that changes
// channel from frame to frame; the window shows them as pages.
TEST(TiffFrameSource, HyperstacksAreNoSeriesToMeasure) {
    test::ScratchDir dir;
    const std::string ome =
        "<?xml version=\"1.0\"?><OME><Image ID=\"Image:0\"><Pixels DimensionOrder=\"XYCZT\" ";
    struct Case {
        const char* name;
        std::string description;
        const char* refusal;  // empty: measured as frames
        uint16_t samples = 1;
    };
    const Case cases[] = {
        {"ImageJ, 2 channels", "ImageJ=1.54f\nimages=4\nchannels=2\nframes=2\nhyperstack=true\n",
         "2 channels"},
        {"ImageJ, 2 planes at 2 times", "ImageJ=1.54f\nimages=4\nslices=2\nframes=2\n", "2 focal planes"},
        {"ImageJ, a plain stack", "ImageJ=1.54f\nimages=4\nslices=4\n", ""},
        {"OME, 2 channels", ome + "SizeC=\"2\" SizeT=\"2\" SizeZ=\"1\"/></Image></OME>", "2 channels"},
        {"OME, one channel", ome + "SizeC=\"1\" SizeT=\"4\" SizeZ=\"1\"/></Image></OME>", ""},
        // Three channels as the samples of each pixel: one page a time.
        {"OME, RGB", ome + "SizeC=\"3\" SizeT=\"4\" SizeZ=\"1\"/></Image></OME>", "", 3},
        // Two stage positions: one after the other in this file, or the
        // second in a file of its own.
        {"OME, 2 positions in the file",
         ome + "SizeC=\"1\" SizeT=\"2\" SizeZ=\"1\"><TiffData IFD=\"0\" PlaneCount=\"2\"/></Pixels></Image>" +
             "<Image ID=\"Image:1\"><Pixels SizeC=\"1\" SizeT=\"2\" SizeZ=\"1\"><TiffData IFD=\"2\" " +
             "PlaneCount=\"2\"/></Pixels></Image></OME>",
         "2 images one after another"},
        {"OME, 2 positions in 2 files",
         ome + "SizeC=\"1\" SizeT=\"4\" SizeZ=\"1\"><TiffData IFD=\"0\" PlaneCount=\"4\"/></Pixels></Image>" +
             "<Image ID=\"Image:1\"><Pixels SizeC=\"1\" SizeT=\"4\" SizeZ=\"1\"><TiffData><UUID " +
             "FileName=\"pos1.ome.tif\">urn:uuid:1</UUID></TiffData></Pixels></Image></OME>",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TiffPage> pages;
        for (int k = 0; k < 4; ++k)
            pages.push_back(tiffPage(kW, kH, 16, c.samples, [k](uint32_t x, uint32_t y, uint16_t) {
                return 100 * greyAt(k, x, y);
            }));
        pages.front().description = c.description;
        const std::string path = dir.path(std::string(c.name) + ".tif");
        ASSERT_TRUE(test::writeTiff(path, pages));
        Status status;
        EXPECT_TRUE(openFrameSource(path, status)) << "the window shows every page: " << status.message();
        SourceOptions measuring;
        measuring.levelsOnly = true;
        auto source = openFrameSource(path, status, measuring);
        if (std::string(c.refusal).empty()) {
            ASSERT_TRUE(source) << status.message();
            EXPECT_EQ(source->info().frameCount, 4);
        } else {
            EXPECT_FALSE(source);
            EXPECT_NE(status.message().find(c.refusal), std::string::npos) << status.message();
        }
    }
}

// Zeiss LSM files (and some other writers) keep a small thumbnail after
// each frame, marked as a reduced picture: the frames are the other
// pages, in their order, whichever way they are read.
TEST(TiffFrameSource, ThumbnailPagesAreNoFrames) {
    test::ScratchDir dir;
    struct Case {
        const char* name;
        std::vector<bool> thumbnails;  // page by page
    };
    const Case cases[] = {
        {"one after each frame", {false, true, false, true, false, true, false, true}},
        {"one before the frames", {true, false, false, false, false}},
        {"none", {false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TiffPage> pages;
        int frames = 0;
        for (const bool thumbnail : c.thumbnails) {
            if (thumbnail) {
                pages.push_back(tiffPage(8, 6, 8, 3, [](uint32_t x, uint32_t, uint16_t) { return 40 * x; }));
                pages.back().thumbnail = true;
            } else {
                const int k = frames++;
                pages.push_back(tiffPage(kW, kH, 8, 1,
                                         [k](uint32_t x, uint32_t y, uint16_t) { return greyAt(k, x, y); }));
            }
        }
        const std::string path = dir.path(std::string(c.name) + ".tif");
        ASSERT_TRUE(test::writeTiff(path, pages));
        Status status;
        auto source = openFrameSource(path, status);
        ASSERT_TRUE(source) << status.message();
        ASSERT_EQ(source->info().frameCount, frames);
        const size_t thumbnails = c.thumbnails.size() - size_t(frames);
        EXPECT_EQ(source->particulars().find("thumbnail") != std::string::npos, thumbnails > 0)
            << source->particulars();
        cv::Mat grey;
        // In order, backwards, and in order again from the middle.
        std::vector<int> order;
        for (int k = 0; k < frames; ++k) order.push_back(k);
        for (int k = frames - 1; k >= 0; --k) order.push_back(k);
        for (int k = frames / 2; k < frames; ++k) order.push_back(k);
        for (const int k : order) {
            SCOPED_TRACE(k);
            ASSERT_TRUE(source->readGrey(k, grey));
            EXPECT_TRUE(matchesGrey(grey, k)) << "frame " << k << " is not its page's picture";
        }
        EXPECT_FALSE(source->readGrey(frames, grey));
    }
}

// A long recording saved as OME-TIFF is split into files of about 4 GB,
// the first naming them all. Measured, it is read whole from its first
// file, up to a file that is missing; the window shows the file given.
TEST(TiffFrameSource, AnOmeRecordingSplitOverFilesIsMeasuredWhole) {
    test::ScratchDir dir;
    auto xml = [](const std::vector<std::pair<std::string, int>>& files) {
        std::string text =
            "<?xml version=\"1.0\"?><OME><Image ID=\"Image:0\"><Pixels DimensionOrder=\"XYCZT\" SizeC=\"1\" "
            "SizeT=\"7\" SizeZ=\"1\" Type=\"uint8\">";
        // Every attribute of TiffData may be left at its default (the
        // first time point's has none here).
        for (const auto& [name, firstT] : files)
            text += (firstT == 0 ? std::string("<TiffData>")
                                 : "<TiffData FirstT=\"" + std::to_string(firstT) + "\" IFD=\"0\">") +
                    "<UUID FileName=\"" + name + "\">urn:uuid:" + name + "</UUID></TiffData>";
        return text + "</Pixels></Image></OME>";
    };
    // The second and third files' time points first: the order is the XML's.
    const std::string whole = xml({{"rec_1.ome.tif", 3}, {"rec_2.ome.tif", 5}, {"rec.ome.tif", 0}});
    auto write = [&](const std::string& name, int first, int count, const std::string& description) {
        std::vector<TiffPage> pages;
        for (int k = first; k < first + count; ++k)
            pages.push_back(
                tiffPage(kW, kH, 8, 1, [k](uint32_t x, uint32_t y, uint16_t) { return greyAt(k, x, y); }));
        pages.front().description = description;
        const std::string path = dir.path(name);
        EXPECT_TRUE(test::writeTiff(path, pages));
        return path;
    };
    const std::string first = write("rec.ome.tif", 0, 3, whole);
    const std::string second = write("rec_1.ome.tif", 3, 2, whole);
    const std::string third =
        write("rec_2.ome.tif", 5, 2, "<OME><BinaryOnly MetadataFile=\"rec.ome.tif\"/></OME>");
    SourceOptions measuring;
    measuring.levelsOnly = true;
    Status status;
    auto expectFrames = [&](FrameSource& source, int frames) {
        ASSERT_EQ(source.info().frameCount, frames);
        cv::Mat grey;
        for (const int k : {0, 4, 1, 6, 5, 2, 3}) {
            if (k >= frames) continue;
            SCOPED_TRACE(k);
            ASSERT_TRUE(source.readGrey(k, grey));
            EXPECT_TRUE(matchesGrey(grey, k));
        }
        EXPECT_FALSE(source.readGrey(frames, grey));
    };
    {
        auto shown = openFrameSource(first, status);
        ASSERT_TRUE(shown) << status.message();
        expectFrames(*shown, 3);
        auto measured = openFrameSource(first, status, measuring);
        ASSERT_TRUE(measured) << status.message();
        expectFrames(*measured, 7);
        EXPECT_NE(measured->particulars().find(
                      "an OME-TIFF recording in 3 files, rec.ome.tif to rec_2.ome.tif, read as one"),
                  std::string::npos)
            << measured->particulars();
        // A later file opened on its own is that file alone, and says so.
        auto part = openFrameSource(second, status, measuring);
        ASSERT_TRUE(part) << status.message();
        EXPECT_EQ(part->info().frameCount, 2);
        EXPECT_NE(part->particulars().find("begins in rec.ome.tif: only this file is read"),
                  std::string::npos);
    }
    {
        // Stage positions are images of their own, each in its own files,
        // and every file's XML names them all: only its own image's files
        // are its recording.
        std::string positions = whole;
        positions.insert(
            positions.rfind("</OME>"),
            "<Image ID=\"Image:1\"><Pixels SizeT=\"2\"><TiffData><UUID FileName=\"pos1.ome.tif\">"
            "urn:uuid:p1</UUID></TiffData></Pixels></Image>");
        write("rec.ome.tif", 0, 3, positions);
        const std::string pos1 = write("pos1.ome.tif", 20, 2, positions);
        auto measured = openFrameSource(first, status, measuring);
        ASSERT_TRUE(measured) << status.message();
        expectFrames(*measured, 7);
        auto other = openFrameSource(pos1, status, measuring);
        ASSERT_TRUE(other) << status.message();
        EXPECT_EQ(other->info().frameCount, 2);
        EXPECT_EQ(other->particulars().find("OME-TIFF recording"), std::string::npos) << other->particulars();
    }
    std::filesystem::remove(third);
    auto cut = openFrameSource(first, status, measuring);
    ASSERT_TRUE(cut) << status.message();
    expectFrames(*cut, 5);
    EXPECT_NE(cut->particulars().find("continues in rec_2.ome.tif, which is missing; the 5 frames before it"),
              std::string::npos)
        << cut->particulars();
    // A name with a folder in it is no file of the recording's folder.
    const std::string elsewhere =
        write("far.ome.tif", 0, 3, xml({{"far.ome.tif", 0}, {"../rec_1.ome.tif", 3}}));
    auto far = openFrameSource(elsewhere, status, measuring);
    ASSERT_TRUE(far) << status.message();
    expectFrames(*far, 3);
    EXPECT_NE(far->particulars().find("is named with a folder"), std::string::npos) << far->particulars();
}

// Some exports write a recording as one OME-TIFF per time point. Its files
// are read in turn, never all held open: a process may hold only so many.
TEST(TiffFrameSource, AnOmeRecordingOfAFilePerFrameNeedsNoFileOpenPerFrame) {
    test::ScratchDir dir;
    constexpr int kFiles = 80;
    std::string xml = "<OME><Image ID=\"Image:0\"><Pixels SizeC=\"1\" SizeT=\"80\" SizeZ=\"1\">";
    for (int t = 0; t < kFiles; ++t)
        xml += "<TiffData FirstT=\"" + std::to_string(t) + "\"><UUID FileName=\"t" + std::to_string(t) +
               ".ome.tif\">urn:uuid:" + std::to_string(t) + "</UUID></TiffData>";
    xml += "</Pixels></Image></OME>";
    for (int t = 0; t < kFiles; ++t) {
        TiffPage page =
            tiffPage(kW, kH, 8, 1, [t](uint32_t x, uint32_t y, uint16_t) { return greyAt(t, x, y); });
        page.description = xml;
        ASSERT_TRUE(test::writeTiff(dir.path("t" + std::to_string(t) + ".ome.tif"), {page}));
    }
    // Room for a few files beside those open now, far fewer than the
    // recording's.
    size_t open = 0;
    for ([[maybe_unused]] const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) ++open;
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit tight = before;
    tight.rlim_cur = rlim_t(open + 16);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    {
        SourceOptions measuring;
        measuring.levelsOnly = true;
        Status status;
        auto source = openFrameSource(dir.path("t0.ome.tif"), status, measuring);
        ASSERT_TRUE(source) << status.message();
        EXPECT_EQ(source->info().frameCount, kFiles) << source->particulars();
        cv::Mat grey;
        for (const int t : {0, 1, 2, 40, 79, 3, 41}) {
            SCOPED_TRACE(t);
            ASSERT_TRUE(source->readGrey(t, grey));
            EXPECT_TRUE(matchesGrey(grey, t));
        }
    }
    setrlimit(RLIMIT_NOFILE, &before);
}

// ImageJ writes a stack's frame interval and pixel size into its
// description. Opened for measuring, the stack's frames are timed by it and
// the particulars say so; the window keeps counting one frame a second, as
// for any stack; --fps still sets the rate.
TEST(TiffFrameSource, AStackStatesItsFrameIntervalForMeasuring) {
    test::ScratchDir dir;
    std::vector<TiffPage> pages;
    for (int k = 0; k < 3; ++k)
        pages.push_back(
            tiffPage(kW, kH, 8, 1, [k](uint32_t x, uint32_t y, uint16_t) { return greyAt(k, x, y); }));
    pages.front().description = "ImageJ=1.54f\nimages=3\nframes=3\nunit=micron\nfinterval=50\ntunit=ms\n";
    pages.front().xResolution = 6.25f;
    const std::string path = dir.path("stated.tif");
    ASSERT_TRUE(test::writeTiff(path, pages));
    const std::string stated = "frame interval 0.05 s, pixel size 0.16 um (as the file states)";

    Status status;
    auto shown = openFrameSource(path, status);
    ASSERT_TRUE(shown) << status.message();
    EXPECT_FALSE(shown->info().fpsKnown);
    EXPECT_EQ(shown->info().fps, 1.0);
    EXPECT_EQ(shown->particulars().find("as the file states"), std::string::npos) << shown->particulars();

    SourceOptions measuring;
    measuring.levelsOnly = true;
    measuring.statedCalibration = true;
    auto measured = openFrameSource(path, status, measuring);
    ASSERT_TRUE(measured) << status.message();
    EXPECT_TRUE(measured->info().fpsKnown);
    EXPECT_NEAR(measured->info().fps, 20.0, 1e-9);
    EXPECT_NEAR(measured->info().micronsPerPixel, 0.16, 1e-9);
    const std::string particulars = measured->particulars();
    EXPECT_NE(particulars.find("FPS = 20.00"), std::string::npos) << particulars;
    EXPECT_NE(particulars.find(stated), std::string::npos) << particulars;

    measuring.fps = 10;
    auto overridden = openFrameSource(path, status, measuring);
    ASSERT_TRUE(overridden) << status.message();
    EXPECT_EQ(overridden->info().fps, 10.0);
    EXPECT_NE(overridden->particulars().find(stated + "; --fps overrides the interval"), std::string::npos)
        << overridden->particulars();
}

TEST(TiffFrameSource, BadStacksGiveOneClearMessage) {
    test::ScratchDir dir;
    auto flat8 = [](uint32_t w, uint32_t h) {
        return tiffPage(w, h, 8, 1, [](uint32_t, uint32_t, uint16_t) { return 9; });
    };
    const std::string sizes = dir.path("sizes.tif");
    ASSERT_TRUE(test::writeTiff(sizes, {flat8(kW, kH), flat8(kW, kH), flat8(8, 8), flat8(kW, kH)}));
    const std::string flat16 = dir.path("flat16.tif");
    ASSERT_TRUE(
        test::writeTiff(flat16, {tiffPage(8, 8, 16, 1, [](uint32_t, uint32_t, uint16_t) { return 700; })}));
    const std::string empty = dir.write("empty.tif", {});
    const std::string text = dir.write("text.tif", {'h', 'e', 'l', 'l', 'o'});
    std::string cut = dir.path("cut.tif");
    {
        ASSERT_TRUE(test::writeTiff(cut, {flat8(kW, kH), flat8(kW, kH)}));
        std::ifstream in(cut, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        bytes.resize(bytes.size() / 3);
        cut = dir.write("cut2.tif", bytes);
    }

    struct Case {
        std::string path;
        const char* openMessage;  // nullptr: it opens
        int badFrame;             // a frame that must fail, -1 none
        const char* frameMessage;
    };
    const std::vector<Case> cases = {
        {sizes, nullptr, 2, "page 3 (frame 2) of "},
        {flat16, "the first picture is flat (level 700)", -1, ""},
        {empty, "is not a TIFF file that can be read", -1, ""},
        {text, "is not a TIFF file that can be read", -1, ""},
        {dir.path("missing.tif"), "could not open", -1, ""},
        {cut, "", -1, ""},  // refused or played within its buffers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Status status;
        auto source = openFrameSource(c.path, status);
        if (c.openMessage && *c.openMessage) {
            ASSERT_FALSE(source);
            EXPECT_NE(status.message().find(c.openMessage), std::string::npos) << status.message();
            EXPECT_EQ(status.message().find('\n'), std::string::npos);
            continue;
        }
        if (!source) {
            EXPECT_FALSE(status.message().empty());
            continue;
        }
        cv::Mat grey;
        for (int64_t k = 0; k < source->info().frameCount; ++k) {
            const Status s = source->readGrey(k, grey);
            if (k == c.badFrame) {
                EXPECT_FALSE(s.ok());
                EXPECT_NE(s.message().find(c.frameMessage), std::string::npos) << s.message();
                EXPECT_NE(s.message().find("is 8 x 8, not 24 x 20"), std::string::npos) << s.message();
            } else if (s.ok()) {
                EXPECT_EQ(grey.cols, source->info().width);
            }
        }
        // The pages after a bad one still read.
        if (c.badFrame >= 0) {
            EXPECT_TRUE(source->readGrey(c.badFrame + 1, grey).ok());
        }
    }
}

}  // namespace
}  // namespace halvex
