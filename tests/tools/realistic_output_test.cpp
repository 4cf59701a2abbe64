/*
 * Checks that clips rendered from a seed reach the disk intact, and that command lines turn into
 * the right settings or a usage error. The tests of written files share one path: smallClip gives
 * the options, writeRealisticClip puts a clip and its truth table into a Scratch folder, and the
 * result is read back. A RealisticClip built from the same options then supplies the expected
 * pictures, so the comparison rests on rendering being repeatable for a seed. The argument tests
 * need no files and look only at the parsed request or the returned Status.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "score/track_set.h"
#include "tests/tools/decode_grey.h"
#include "tools/image_folder_writer.h"
#include "tools/realistic_arguments.h"
#include "tools/realistic_clip_writer.h"
#include "tools/realistic_presets.h"

namespace halvex {
namespace {

// Owns a fresh temporary folder and deletes it with everything in it at scope end. Do not copy
// one: both destructors would remove the same folder.
class Scratch {
public:
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "halvex-tools-XXXXXX").string();
        // mkdtemp writes the unique name over the six X's in place, so it needs a writable buffer
        // and the X's must stay at the end of the pattern.
        if (!mkdtemp(pattern.data())) std::abort();
        dir_ = pattern;
    }
    ~Scratch() {
        // The error_code overload reports a failed removal here instead of throwing, since an
        // exception leaving a destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // Only joins the strings and creates nothing, which lets a test name a folder that does not
    // exist.
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
};

// A file that cannot be opened reads as an empty string, so two missing files would compare equal;
// assert that the write succeeded before comparing.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Both sides are even, which the H.264 cases need: the test with width 177 expects a refusal.
RealisticOptions smallClip(uint64_t seed) {
    RealisticOptions o;
    o.width = 176;
    o.height = 144;
    o.frames = 24;
    o.particles = 30;
    o.directedFraction = 0.3;
    o.speed = 1.5;
    o.seed = seed;
    return o;
}

// Each kind of file decodes to the asked number of frames whose pictures are
// the rendered ones within the codec's loss; the truth reads as a track set;
// the same seed gives the same bytes and another seed other bytes.
TEST(RealisticOutput, FilesDecodeToThePicturesAndRepeatByteForByte) {
    struct Case {
        const char* name;
        bool codecGiven;
        VideoCodec codec;
        double meanError;  // mean absolute grey difference allowed
    };
    // A mean of absolute differences cannot be negative, so a limit of 0.0 demands that each pixel
    // match exactly.
    const Case cases[] = {
        {"clip.avi", false, VideoCodec::Raw, 0.0},  {"clip_mjpeg.avi", true, VideoCodec::Mjpeg, 0.8},
        {"clip.mp4", false, VideoCodec::H264, 0.8}, {"clip.mkv", false, VideoCodec::Mpeg4, 1.2},
        {"clip.mov", false, VideoCodec::H264, 0.8}, {"clip_ffv1.mkv", true, VideoCodec::Ffv1, 0.0},
    };
    Scratch dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipOutputSettings out;
        out.codecGiven = c.codecGiven;
        out.encoder.codec = c.codec;
        // Noise-free, so that the codecs' loss is small and a wrong luma
        // range (limited 16..235 read as full) would show.
        RealisticOptions o = smallClip(4);
        o.noise = 0;
        const std::string clipPath = dir.path(c.name), truthPath = dir.path(std::string(c.name) + ".csv");
        ASSERT_TRUE(writeRealisticClip(o, out, clipPath, truthPath)) << c.name;

        const std::vector<cv::Mat> decoded = test::decodeGrey(clipPath);
        RealisticClip clip(o);
        uint32_t count = 0;
        double worstMean = 0;
        for (const cv::Mat& grey : decoded) {
            const cv::Mat rendered = clip.renderMat(count);
            cv::Mat difference;
            cv::absdiff(grey, rendered, difference);
            // The worst frame is judged, not the average over the clip: 23 frames at 0.1 and one
            // at 2.0 average about 0.18, which would slip under a limit of 0.8.
            worstMean = std::max(worstMean, cv::mean(difference)[0]);
            ++count;
        }
        // A file that decodes to nothing leaves worstMean at 0 and passes the limit below, so this
        // count is what catches it.
        EXPECT_EQ(count, o.frames);
        EXPECT_LE(worstMean, c.meanError);
        RecordProperty(std::string("meanError_") + c.name, std::to_string(worstMean));

        TrackSet truth;
        const Status truthRead = readTrackCsv(truthPath, truth);
        ASSERT_TRUE(truthRead.ok()) << truthRead.message();
        size_t rows = 0;
        for (uint32_t k = 0; k < o.frames; ++k) rows += clip.truth(k).size();
        EXPECT_EQ(truth.pointCount(), rows);

        // The prefix goes in front so that the extension at the end of the name stays the same.
        const std::string again = dir.path(std::string("again_") + c.name);
        ASSERT_TRUE(writeRealisticClip(o, out, again, truthPath + "2"));
        // Comparing inside EXPECT_TRUE keeps gtest from printing two whole binary files on a
        // mismatch.
        EXPECT_TRUE(contents(clipPath) == contents(again));
        EXPECT_TRUE(contents(truthPath) == contents(truthPath + "2"));
        const std::string other = dir.path(std::string("other_") + c.name);
        RealisticOptions otherSeed = o;
        // The seed is the only option changed, and noise is still 0, so the differing bytes must
        // come from the scene and not from pixel noise.
        otherSeed.seed = 5;
        ASSERT_TRUE(writeRealisticClip(otherSeed, out, other, truthPath + "3"));
        EXPECT_FALSE(contents(clipPath) == contents(other));
    }
}

// TIFF stacks and picture folders are lossless: every page or file holds the
// rendered picture exactly, at 8 bits or on the 16-bit camera range.
TEST(RealisticOutput, StacksAndFoldersHoldTheExactPictures) {
    struct Case {
        const char* target;
        int depth;
        const char* firstFile;  // the folder's first picture; empty for a stack
    };
    // The test creates none of these folders, so the writer has to, nested ones included. A target
    // ending in a slash gets the default names; a pattern gives its own, counted from 0.
    const Case cases[] = {
        {"stack8.tif", 8, ""},
        {"stack16.tiff", 16, ""},
        {"frames/", 8, "frames/img00000.png"},
        {"deep/er/pic%04d.png", 16, "deep/er/pic0000.png"},
        {"tiffs/t_%d.tif", 8, "tiffs/t_0.tif"},
    };
    Scratch dir;
    const RealisticOptions o = smallClip(6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        ClipOutputSettings out;
        out.depth = c.depth;
        const std::string target = dir.path(c.target);
        ASSERT_TRUE(writeRealisticClip(o, out, target, dir.path("truth.csv")));
        std::vector<cv::Mat> pages;
        if (*c.firstFile == 0) {
            // IMREAD_UNCHANGED keeps the stored depth and channels; the default flags would turn a
            // 16-bit grey page into 8-bit colour.
            ASSERT_TRUE(cv::imreadmulti(target, pages, cv::IMREAD_UNCHANGED));
        } else {
            EXPECT_TRUE(std::filesystem::exists(dir.path(c.firstFile)));
            // Opened on the same target only to learn the file names; no picture is written
            // through it.
            ImageFolderWriter names;
            ASSERT_TRUE(names.open(target, c.depth));
            for (uint32_t k = 0; k < o.frames; ++k)
                pages.push_back(cv::imread(names.fileName(k), cv::IMREAD_UNCHANGED));
            // Numbering starts at 0, so 24 frames end at number 23 and a file numbered 24 would be
            // one too many.
            EXPECT_FALSE(std::filesystem::exists(names.fileName(o.frames)));
        }
        // Must be an ASSERT, as the loop below indexes pages up to the last frame.
        ASSERT_EQ(pages.size(), size_t(o.frames));
        RealisticClip clip(o);
        for (const uint32_t k : {0u, 11u, o.frames - 1}) {
            cv::Mat expected;
            // render16 gets a bare pointer with no row stride; that works because a newly created
            // Mat holds its rows without gaps.
            if (c.depth == 16) {
                expected.create(o.height, o.width, CV_16UC1);
                clip.render16(k, expected.ptr<uint16_t>());
            } else {
                expected = clip.renderMat(k);
            }
            // cv::norm needs two pictures of the same type, so a mismatch has to stop the test
            // first.
            ASSERT_EQ(pages[k].type(), expected.type()) << "frame " << k;
            // NORM_INF is the largest difference at a single pixel, so 0 means the pictures are
            // identical.
            EXPECT_EQ(cv::norm(pages[k], expected, cv::NORM_INF), 0) << "frame " << k;
        }
    }
}

// The quantiser (MJPEG, MPEG-4) or rate factor (H.264) sets how much is lost:
// a coarser one gives a smaller file further from the rendered pictures, and
// no setting is the documented default.
TEST(RealisticOutput, QualitySetsTheCompression) {
    struct Case {
        const char* name;
        VideoCodec codec;
        // Lower numbers lose less. The standard value must equal the codec's default, because the
        // last check compares it with a clip written without a setting.
        int fine, standard, coarse;
    };
    const Case cases[] = {
        {"clip.avi", VideoCodec::Mjpeg, 2, 4, 10},
        {"clip.mkv", VideoCodec::Mpeg4, 2, 4, 10},
        {"clip.mp4", VideoCodec::H264, 12, 22, 32},
    };
    Scratch dir;
    const RealisticOptions o = smallClip(6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Writes one clip at the given quality and returns its bytes with the summed per-frame
        // error. The sums are comparable because each run is checked to have the same number of
        // frames. The quality leads the file name, as in 2clip.avi, so runs do not overwrite each
        // other.
        auto write = [&](int quality) {
            ClipOutputSettings out;
            out.codecGiven = true;
            out.encoder.codec = c.codec;
            out.encoder.quality = quality;
            const std::string path = dir.path(std::to_string(quality) + c.name);
            EXPECT_TRUE(writeRealisticClip(o, out, path, path + ".csv"));
            RealisticClip clip(o);
            double error = 0;
            uint32_t k = 0;
            for (const cv::Mat& grey : test::decodeGrey(path)) {
                cv::Mat difference;
                cv::absdiff(grey, clip.renderMat(k++), difference);
                error += cv::mean(difference)[0];
            }
            EXPECT_EQ(k, o.frames);
            return std::make_pair(contents(path), error);
        };
        const auto [fine, fineError] = write(c.fine);
        const auto [standard, standardError] = write(c.standard);
        const auto [coarse, coarseError] = write(c.coarse);
        EXPECT_GT(fine.size(), standard.size());
        EXPECT_GT(standard.size(), coarse.size());
        EXPECT_LT(fineError, standardError);
        EXPECT_LT(standardError, coarseError);
        // A quality of -1 means no setting, and the file must then match the standard one byte for
        // byte.
        EXPECT_TRUE(write(-1).first == standard);
    }
}

TEST(RealisticOutput, UnwritableOrUnsuitableTargetsFailWithAMessage) {
    Scratch dir;
    const RealisticOptions o = smallClip(1);
    ClipOutputSettings raw;
    raw.codecGiven = true;
    raw.encoder.codec = VideoCodec::Raw;
    const Status rawMp4 = writeRealisticClip(o, raw, dir.path("clip.mp4"), dir.path("t.csv"));
    EXPECT_FALSE(rawMp4);
    // The refusal has to point the user to a container that does take raw video.
    EXPECT_NE(rawMp4.message().find(".avi"), std::string::npos);
    // Unlike picture folders, a missing parent folder is an error for a video file, and likewise
    // for the truth table.
    EXPECT_FALSE(writeRealisticClip(o, {}, dir.path("missing/clip.mp4"), dir.path("t.csv")));
    EXPECT_FALSE(writeRealisticClip(o, {}, dir.path("clip.avi"), dir.path("missing/t.csv")));
    EXPECT_FALSE(writeRealisticClip(o, {}, dir.path("clip.nosuchformat"), dir.path("t.csv")));
    RealisticOptions odd = o;
    odd.width = 177;
    const Status oddH264 = writeRealisticClip(odd, {}, dir.path("odd.mp4"), dir.path("t.csv"));
    EXPECT_NE(oddH264.message().find("even"), std::string::npos) << oddH264.message();
    ClipOutputSettings deep;
    // Sixteen bits are refused for JPEG pictures as well as for video.
    deep.depth = 16;
    EXPECT_FALSE(writeRealisticClip(o, deep, dir.path("clip.mp4"), dir.path("t.csv")));  // video is 8-bit
    EXPECT_FALSE(writeRealisticClip(o, deep, dir.path("j/img%03d.jpg"), dir.path("t.csv")));
    // Each pattern breaks one rule: space padding instead of zeros, two numbers, a number in the
    // folder part, hexadecimal digits, and an unsupported picture type.
    for (const char* pattern :
         {"a/img%5d.png", "a/img%d%d.png", "a%d/img.png", "a/img%03x.png", "a/img%04d.gif"}) {
        ImageFolderWriter w;
        EXPECT_FALSE(w.open(dir.path(pattern), 8)) << pattern;
    }
}

TEST(RealisticArguments, PresetsAndOptionsCombine) {
    RealisticRequest r;
    // The preset applies first wherever it stands; later options change it.
    ASSERT_TRUE(parseRealisticArguments({"--noise", "2", "--preset", "dark150", "out.avi", "t.csv", "--size",
                                         "1280x960", "--contrast", "10..20", "--drift", "0.5,-0.25"},
                                        r));
    EXPECT_EQ(r.options.particles, 150u);
    EXPECT_EQ(r.options.noise, 2);
    EXPECT_EQ(r.options.width, 1280);
    EXPECT_EQ(r.options.height, 960);
    EXPECT_EQ(r.options.contrastLow, 10);
    EXPECT_EQ(r.options.contrastHigh, 20);
    EXPECT_EQ(r.options.driftY, -0.25);
    // No codec is named in either argument list, yet one is settled: Mjpeg for out.avi here, H264
    // for a.mp4 below.
    EXPECT_EQ(r.output.encoder.codec, VideoCodec::Mjpeg);
    EXPECT_EQ(r.clipPath, "out.avi");
    EXPECT_EQ(r.truthPath, "t.csv");

    ASSERT_TRUE(parseRealisticArguments(
        {"--preset", "faint250", "--contrast", "22", "--births", "off", "a.mp4", "b.csv"}, r));
    EXPECT_TRUE(r.options.bright);
    EXPECT_FALSE(r.options.births);
    // A single number sets both ends of the contrast range, where 10..20 above set them apart.
    EXPECT_EQ(r.options.contrastLow, 22);
    EXPECT_EQ(r.options.contrastHigh, 22);
    EXPECT_EQ(r.output.encoder.codec, VideoCodec::H264);

    ASSERT_TRUE(parseRealisticArguments({"--preset", "diffusion", "a.avi", "b.csv"}, r));
    EXPECT_FALSE(r.options.births);
    EXPECT_EQ(r.options.directedFraction, 0);
    EXPECT_GT(r.options.diffusion, 0);

    EXPECT_TRUE(wantsRealisticMode({"--realistic", "a", "b"}));
    EXPECT_FALSE(wantsRealisticMode({"a.avi", "b.csv", "--frames", "9", "--bright"}));
    // Help is accepted without the two paths that a normal request must have.
    ASSERT_TRUE(parseRealisticArguments({"--help"}, r));
    EXPECT_TRUE(r.help);
    // Ties the help text to the preset table, so a preset added without a mention in the help
    // fails here.
    for (const RealisticPreset& p : realisticPresets()) {
        EXPECT_NE(makeClipHelp().find(p.name), std::string::npos);
    }
}

TEST(RealisticArguments, BadArgumentsAreUsageErrors) {
    // The rows include values that a plain number parser would let through: nan is a valid
    // floating-point spelling, 640x-4 has a negative height, and 30..20 is a reversed range.
    const std::vector<std::vector<std::string>> cases = {
        {"--realistic", "a.avi"},                // one path
        {"--realistic", "a.avi", "b.csv", "c"},  // three paths
        {"--preset", "nosuch", "a.avi", "b.csv"},
        {"--preset"},
        {"--realistic", "a.avi", "b.csv", "--size", "640"},
        {"--realistic", "a.avi", "b.csv", "--size", "640x-4"},
        {"--realistic", "a.avi", "b.csv", "--contrast", "30..20"},
        {"--realistic", "a.avi", "b.csv", "--codec", "vp9"},
        {"--realistic", "a.avi", "b.csv", "--births", "maybe"},
        {"--realistic", "a.avi", "b.csv", "--depth", "12"},
        {"--realistic", "a.avi", "b.csv", "--sigma", "nan"},
        {"--realistic", "a.avi", "b.csv", "--frames", "0"},
        {"--realistic", "a.avi", "b.csv", "--noise"},
        {"--realistic", "a.avi", "b.csv", "--wobble", "3"},
    };
    for (const auto& args : cases) {
        // A fresh request for each row keeps values from an earlier parse out of the next one.
        RealisticRequest r;
        const Status s = parseRealisticArguments(args, r);
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        EXPECT_FALSE(s) << joined;
        // Exit code 2 marks a usage error, so scripts calling the tool may depend on it.
        EXPECT_EQ(s.exitCode(), 2) << joined;
        EXPECT_FALSE(s.message().empty()) << joined;
    }
}

}  // namespace
}  // namespace halvex
