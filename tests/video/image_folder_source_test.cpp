// Folders and printf-style patterns of numbered pictures: natural order,
// every picture one frame of the first one's size, 16-bit pictures through
// the first one's stretch, and one clear message for each bad folder.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "tests/video/video_fixture.h"
#include "video/image_folder_source.h"
#include "video/open_frame_source.h"

namespace halvex {
namespace {

TEST(NaturalOrder, NumbersCompareByValue) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    for (const Case& c :
         {Case{"img2.png", "img10.png", true}, Case{"img10.png", "img2.png", false},
          Case{"img002.png", "img10.png", true}, Case{"a.png", "b.png", true},
          Case{"img1.png", "img1.png", false}, Case{"img1.png", "img01.png", true},
          Case{"img9", "img9a", true}, Case{"x99999999999999999999", "x100000000000000000000", true}}) {
        SCOPED_TRACE(std::string(c.a) + " < " + c.b);
        EXPECT_EQ(naturalLess(c.a, c.b), c.less);
    }
}

class ImageFolder : public ::testing::Test {
protected:
    // Frame k: flat grey 10 + 20 k, with a mark at (k, 0) of 250.
    cv::Mat picture(int k, int width = 32, int height = 24) {
        cv::Mat m(height, width, CV_8UC1, cv::Scalar(10 + 20 * k));
        m.at<uint8_t>(0, k) = 250;
        return m;
    }
    std::string folder(const std::string& name) {
        const std::string path = dir.path(name);
        std::filesystem::create_directories(path);
        return path;
    }
    void expectFrame(FrameSource& source, int64_t index, int k) {
        SCOPED_TRACE(index);
        cv::Mat grey;
        const Status s = source.readGrey(index, grey);
        ASSERT_TRUE(s.ok()) << s.message();
        EXPECT_EQ(grey.at<uint8_t>(5, 20), 10 + 20 * k);
        EXPECT_EQ(grey.at<uint8_t>(0, k), 250);
    }
    test::ScratchDir dir;
};

TEST_F(ImageFolder, FramesComeInNaturalNumericOrder) {
    const std::string f = folder("frames");
    // Written out of order, mixed formats; a text file is not a frame.
    const int numbers[] = {10, 2, 1, 3};
    for (int i = 0; i < 4; ++i) {
        const int n = numbers[i];
        const std::string ext = n == 3 ? ".tif" : ".png";
        ASSERT_TRUE(
            cv::imwrite(f + "/img" + std::to_string(n) + ext, picture(n == 10 ? 4 : n)));  // img10 is frame 3
    }
    cv::Mat colour;
    cv::cvtColor(picture(5), colour, cv::COLOR_GRAY2BGR);
    ASSERT_TRUE(cv::imwrite(f + "/img11.png", colour));
    dir.write("frames/notes.txt", {'x'});
    Status status;
    auto source = openFrameSource(f, status);
    ASSERT_TRUE(source) << status.message();
    EXPECT_EQ(source->info().frameCount, 5);
    EXPECT_EQ(source->info().width, 32);
    EXPECT_FALSE(source->info().fpsKnown);
    EXPECT_NE(
        source->particulars().find("FPS = unknown (1.00 assumed)\nTotal Video Frames = 5, Length = 5 sec."),
        std::string::npos)
        << source->particulars();
    // img1, img2, img3, img10 (frame 4's picture), img11 (colour).
    for (const int k : {0, 1, 2, 3, 4}) expectFrame(*source, k, k + 1);
    expectFrame(*source, 1, 2);

    SourceOptions rate;
    rate.fps = 12.5;
    auto timed = openFrameSource(f, status, rate);
    ASSERT_TRUE(timed);
    EXPECT_NE(timed->particulars().find("FPS = 12.50\nTotal Video Frames = 5, Length = 0 sec."),
              std::string::npos)
        << timed->particulars();
}

TEST_F(ImageFolder, PatternCountsFromItsFirstNumber) {
    const std::string f = folder("seq");
    for (int n = 1; n <= 3; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "/shot%04d.png", n);
        ASSERT_TRUE(cv::imwrite(f + name, picture(n)));
    }
    ASSERT_TRUE(cv::imwrite(f + "/shot0005.png", picture(5)));  // after a gap: not part of the run
    Status status;
    auto source = openFrameSource(f + "/shot%04d.png", status);
    ASSERT_TRUE(source) << status.message();
    EXPECT_EQ(source->info().frameCount, 3);
    for (int k = 0; k < 3; ++k) expectFrame(*source, k, k + 1);
}

// Measured, a folder's frames are its one series of numbered pictures: a
// projection or background picture saved beside them is passed over, and a
// folder of several series (channels, positions, planes) is refused with a
// pattern that opens one. Shown, every picture is a frame, as it was.
TEST_F(ImageFolder, MeasuringTakesTheFoldersOneSeries) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, int>> pictures;  // file, k of its picture
        int frames;                                         // measured; 0: refused
        std::string expected;                               // in the particulars, or in the refusal
        std::vector<int> ks;                                // the measured frames' pictures
    };
    const Case cases[] = {
        {"extras",
         {{"shot0001.png", 1},
          {"shot0002.png", 2},
          {"shot0003.tif", 3},
          {"shot0004.png", 4},
          {"MAX_shot.png", 9},
          {"background.png", 8}},
         4,
         "2 pictures named unlike the frames passed over (MAX_shot.png, background.png)",
         {1, 2, 3, 4}},
        {"two channels",
         {{"img_channel000_position000_time000000000_z000.png", 1},
          {"img_channel000_position000_time000000001_z000.png", 2},
          {"img_channel000_position000_time000000002_z000.png", 3},
          {"img_channel001_position000_time000000000_z000.png", 6},
          {"img_channel001_position000_time000000001_z000.png", 7},
          {"img_channel001_position000_time000000002_z000.png", 8}},
         0,
         "img_channel000_position000_time%09d_z000.png",
         {1, 2, 3}},
        {"channels by name",
         {{"img_000000000_DAPI_000.png", 1},
          {"img_000000001_DAPI_000.png", 2},
          {"img_000000000_GFP_000.png", 6},
          {"img_000000001_GFP_000.png", 7}},
         0,
         "2 series of 2 pictures each",
         {1, 2}},
        {"no numbers", {{"a.png", 1}, {"b.png", 2}, {"c.png", 3}}, 3, "3 pictures", {1, 2, 3}},
        // Time stamps: no one number tells every picture apart, but the
        // numbers vary together, not as a channel beside a time.
        {"time stamps",
         {{"cam_20261218_103159_960.png", 1},
          {"cam_20261218_104000_000.png", 2},
          {"cam_20261218_104000_040.png", 3},
          {"cam_20261218_104001_000.png", 4}},
         4,
         "4 pictures",
         {1, 2, 3, 4}},
        {"a constant date",
         {{"2024-05-01_t1.png", 1}, {"2024-05-01_t2.png", 2}, {"2024-05-01_t10.png", 3}},
         3,
         "3 pictures",
         {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string f = folder(c.name);
        for (const auto& [file, k] : c.pictures) ASSERT_TRUE(cv::imwrite(f + "/" + file, picture(k)));
        Status status;
        auto shown = openFrameSource(f, status);
        ASSERT_TRUE(shown) << status.message();
        EXPECT_EQ(shown->info().frameCount, int64_t(c.pictures.size()));

        SourceOptions measuring;
        measuring.levelsOnly = true;
        auto measured = openFrameSource(f, status, measuring);
        if (c.frames == 0) {
            ASSERT_FALSE(measured);
            EXPECT_NE(status.message().find(c.expected), std::string::npos) << status.message();
            // The pattern the refusal gives opens the first series.
            const size_t quote = status.message().find("such as '") + 8;
            ASSERT_GT(quote, 8u);
            const std::string pattern =
                status.message().substr(quote + 1, status.message().find('\'', quote + 1) - quote - 1);
            measured = openFrameSource(pattern, status, measuring);
        } else if (measured) {
            EXPECT_NE(measured->particulars().find(c.expected), std::string::npos) << measured->particulars();
        }
        ASSERT_TRUE(measured) << status.message();
        ASSERT_EQ(measured->info().frameCount, int64_t(c.ks.size()));
        for (size_t i = 0; i < c.ks.size(); ++i) expectFrame(*measured, int64_t(i), c.ks[i]);
    }
}

TEST_F(ImageFolder, SixteenBitPicturesUseTheFirstPicturesStretch) {
    const std::string f = folder("wide");
    cv::Mat first(10, 100, CV_16UC1);
    for (int i = 0; i < 1000; ++i) first.at<uint16_t>(i / 100, i % 100) = uint16_t(4000 + i);
    ASSERT_TRUE(cv::imwrite(f + "/a1.png", first));
    ASSERT_TRUE(cv::imwrite(f + "/a2.png", cv::Mat(10, 100, CV_16UC1, cv::Scalar(60000))));
    Status status;
    auto source = openFrameSource(f, status);
    ASSERT_TRUE(source) << status.message();
    EXPECT_NE(source->particulars().find("stretched linearly from 4000..4998"), std::string::npos)
        << source->particulars();
    cv::Mat grey;
    ASSERT_TRUE(source->readGrey(0, grey).ok());
    EXPECT_EQ(grey.at<uint8_t>(0, 0), 0);
    EXPECT_EQ(grey.at<uint8_t>(9, 99), 255);
    ASSERT_TRUE(source->readGrey(1, grey).ok());
    EXPECT_EQ(grey.at<uint8_t>(4, 4), 255);
    // Measuring reads the levels themselves.
    cv::Mat levels;
    ASSERT_TRUE(source->readLevels(0, levels).ok());
    ASSERT_EQ(levels.type(), CV_16UC1);
    EXPECT_EQ(levels.at<uint16_t>(0, 1), 4001);
    ASSERT_TRUE(source->readLevels(1, levels).ok());
    EXPECT_EQ(levels.at<uint16_t>(4, 4), 60000);
}

// Deconvolution writes a recording as floating-point pictures, and some
// cameras as signed ones: the floats go through one map fixed from the
// first picture (its range onto the middle third of 16-bit levels), signed
// samples are offset by half their range.
TEST_F(ImageFolder, FloatingPointAndSignedPicturesAreReadAsLevels) {
    const std::string f = folder("real");
    cv::Mat first(10, 100, CV_32FC1);
    for (int i = 0; i < 1000; ++i)
        first.at<float>(i / 100, i % 100) = 0.5f + 0.001f * float(i);  // 0.5..1.499
    ASSERT_TRUE(cv::imwrite(f + "/d1.tif", first));
    cv::Mat second(10, 100, CV_32FC1, cv::Scalar(2.498));  // one span above the first's highest
    second.at<float>(3, 3) = std::nanf("");
    ASSERT_TRUE(cv::imwrite(f + "/d2.tif", second));
    Status status;
    auto source = openFrameSource(f, status);
    ASSERT_TRUE(source) << status.message();
    EXPECT_NE(source->particulars().find("the first picture's range 0.5..1.499 onto 21845..43690"),
              std::string::npos)
        << source->particulars();
    cv::Mat levels, grey;
    ASSERT_TRUE(source->readLevels(0, levels).ok());
    ASSERT_EQ(levels.type(), CV_16UC1);
    EXPECT_EQ(levels.at<uint16_t>(0, 0), 21845);
    EXPECT_EQ(levels.at<uint16_t>(9, 99), 43690);
    ASSERT_TRUE(source->readLevels(1, levels).ok());
    EXPECT_EQ(levels.at<uint16_t>(0, 0), 65535);
    EXPECT_EQ(levels.at<uint16_t>(3, 3), 21845);  // no number: the first picture's least
    ASSERT_TRUE(source->readGrey(1, grey).ok());
    EXPECT_EQ(grey.type(), CV_8UC1);

    const std::string s16 = folder("signed");
    ASSERT_TRUE(cv::imwrite(s16 + "/s1.tif", cv::Mat(10, 100, CV_16SC1, cv::Scalar(-300))));
    ASSERT_TRUE(cv::imwrite(s16 + "/s2.tif", cv::Mat(10, 100, CV_16SC1, cv::Scalar(1200))));
    source = openFrameSource(s16 + "/s%d.tif", status, [] {
        SourceOptions measuring;
        measuring.levelsOnly = true;  // the first picture is flat: no stretch to show it by
        return measuring;
    }());
    ASSERT_TRUE(source) << status.message();
    ASSERT_TRUE(source->readLevels(0, levels).ok());
    EXPECT_EQ(levels.at<uint16_t>(2, 2), 32768 - 300);
    ASSERT_TRUE(source->readLevels(1, levels).ok());
    EXPECT_EQ(levels.at<uint16_t>(2, 2), 32768 + 1200);

    // A floating-point picture among whole numbers has no map to go by.
    const std::string mixed = folder("mixedreal");
    ASSERT_TRUE(cv::imwrite(mixed + "/m1.tif", cv::Mat(10, 100, CV_16UC1, cv::Scalar(100))));
    ASSERT_TRUE(cv::imwrite(mixed + "/m2.tif", first));
    source = openFrameSource(mixed + "/m%d.tif", status, [] {
        SourceOptions measuring;
        measuring.levelsOnly = true;
        return measuring;
    }());
    ASSERT_TRUE(source) << status.message();
    const Status s = source->readLevels(1, levels);
    EXPECT_NE(s.message().find("m2.tif) is floating point, and the first picture is not"), std::string::npos)
        << s.message();
}

TEST_F(ImageFolder, BadFoldersAndFramesGiveOneClearMessage) {
    const std::string mixed = folder("mixed");
    ASSERT_TRUE(cv::imwrite(mixed + "/f1.png", picture(1)));
    dir.write("mixed/f2.png", {0x89, 'P', 'N', 'G', 1, 2, 3});        // broken
    ASSERT_TRUE(cv::imwrite(mixed + "/f3.png", picture(3, 16, 16)));  // another size
    ASSERT_TRUE(cv::imwrite(mixed + "/f4.png", picture(4)));
    Status status;
    auto source = openFrameSource(mixed, status);
    ASSERT_TRUE(source) << status.message();
    cv::Mat grey;
    Status s = source->readGrey(1, grey);
    EXPECT_NE(s.message().find("frame 1 (" + mixed + "/f2.png) cannot be decoded"), std::string::npos)
        << s.message();
    s = source->readGrey(2, grey);
    EXPECT_NE(s.message().find("frame 2 (" + mixed + "/f3.png) is 16 x 16, not 32 x 24"), std::string::npos)
        << s.message();
    expectFrame(*source, 3, 4);

    // A JPEG written half: it decodes, grey where the rest would be.
    const std::string cut = folder("cut");
    cv::Mat noisy = picture(1);
    cv::randu(noisy, 0, 255);  // most of the file in the picture's coded data
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", noisy, jpeg));
    dir.write("cut/f1.jpg", jpeg);
    dir.write("cut/f2.jpg",
              std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(jpeg.size() / 2)));
    source = openFrameSource(cut, status);
    ASSERT_TRUE(source) << status.message();
    EXPECT_TRUE(source->readGrey(0, grey).ok());
    s = source->readGrey(1, grey);
    EXPECT_NE(s.message().find("frame 1 (" + cut + "/f2.jpg) is cut short"), std::string::npos)
        << s.message();

    const std::string flat = folder("flat");
    ASSERT_TRUE(cv::imwrite(flat + "/1.png", cv::Mat(8, 8, CV_16UC1, cv::Scalar(300))));
    const std::string broken = folder("broken");
    dir.write("broken/1.png", {'n', 'o'});
    struct Case {
        std::string path;
        std::string message;
    };
    for (const Case& c : {Case{folder("none"), "holds no PNG, TIFF or JPEG pictures"},
                          Case{dir.path("none/x%03d.png"), "no file matches the pattern"},
                          Case{dir.path("none/x%d%d.png"), "must hold exactly one number"},
                          Case{flat, "the first picture is flat"},
                          Case{broken, "frame 0 (" + broken + "/1.png) cannot be decoded"}}) {
        SCOPED_TRACE(c.path);
        EXPECT_FALSE(openFrameSource(c.path, status));
        EXPECT_NE(status.message().find(c.message), std::string::npos) << status.message();
    }
}

}  // namespace
}  // namespace halvex
