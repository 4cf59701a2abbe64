#include "video/camera/camera_frame_pipeline.h"

#include <gtest/gtest.h>

#include <cstring>

#include <opencv2/imgproc.hpp>

namespace halvex {
namespace {

constexpr int kW = CameraFramePipeline::kWidth;
constexpr int kH = CameraFramePipeline::kHeight;

cv::Mat outputMat(const uint8_t* pixels) { return cv::Mat(kH, kW, CV_8UC1, const_cast<uint8_t*>(pixels)); }

// A picture whose four quadrants have their own grey level (B = G = R, so
// the grey conversion gives the level exactly).
cv::Mat quadrantPicture(cv::Size size, uint8_t topLeft, uint8_t topRight, uint8_t bottomLeft,
                        uint8_t bottomRight) {
    cv::Mat picture(size, CV_8UC3);
    const int halfW = size.width / 2;
    const int halfH = size.height / 2;
    picture(cv::Rect(0, 0, halfW, halfH)).setTo(cv::Scalar::all(topLeft));
    picture(cv::Rect(halfW, 0, size.width - halfW, halfH)).setTo(cv::Scalar::all(topRight));
    picture(cv::Rect(0, halfH, halfW, size.height - halfH)).setTo(cv::Scalar::all(bottomLeft));
    picture(cv::Rect(halfW, halfH, size.width - halfW, size.height - halfH))
        .setTo(cv::Scalar::all(bottomRight));
    return picture;
}

cv::Mat noisePicture(cv::Size size, uint64_t seed) {
    cv::Mat picture(size, CV_8UC3);
    cv::RNG rng(seed);
    rng.fill(picture, cv::RNG::UNIFORM, 0, 256);
    return picture;
}

// Every output pixel of `region` (stored rows, bottom row first) equals `level`.
void expectLevel(const cv::Mat& output, cv::Rect region, uint8_t level) {
    cv::Mat differs;
    cv::compare(output(region), cv::Scalar(level), differs, cv::CMP_NE);
    EXPECT_EQ(cv::countNonZero(differs), 0) << "region " << region << " level " << int(level);
}

class PipelineSizes : public ::testing::TestWithParam<cv::Size> {};

// Stored row 0 is the bottom of the picture; the quadrants land where the
// flip and the stretch to 640 x 480 put them, whatever the aspect ratio.
TEST_P(PipelineSizes, FlipsAndStretchesToTheFrame) {
    const cv::Size size = GetParam();
    CameraFramePipeline pipeline;
    const uint8_t* pixels = pipeline.process(quadrantPicture(size, 10, 60, 130, 250));
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pipeline.nativeSize(), size);
    const cv::Mat out = outputMat(pixels);
    // Away from the quadrant edges, where bicubic ringing stays.
    constexpr int m = 12;
    expectLevel(out, cv::Rect(0, 0, kW / 2 - m, kH / 2 - m), 130);                   // bottom left
    expectLevel(out, cv::Rect(kW / 2 + m, 0, kW / 2 - m, kH / 2 - m), 250);          // bottom right
    expectLevel(out, cv::Rect(0, kH / 2 + m, kW / 2 - m, kH / 2 - m), 10);           // top left
    expectLevel(out, cv::Rect(kW / 2 + m, kH / 2 + m, kW / 2 - m, kH / 2 - m), 60);  // top right
}

// The bicubic stretch of the flipped grey picture, pixel for pixel.
TEST_P(PipelineSizes, EqualsBicubicResizeOfFlippedGrey) {
    const cv::Size size = GetParam();
    const cv::Mat picture = noisePicture(size, 7);
    cv::Mat grey, flipped, expected;
    cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
    cv::flip(grey, flipped, 0);
    cv::resize(flipped, expected, cv::Size(kW, kH), 0, 0, cv::INTER_CUBIC);

    CameraFramePipeline pipeline;
    const uint8_t* pixels = pipeline.process(picture);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(cv::norm(outputMat(pixels), expected, cv::NORM_INF), 0.0);
}

// 1920 x 1440 fills the old 2,764,800-pixel native buffer exactly; 2048 x 1536
// and 2592 x 1944 exceed it.
INSTANTIATE_TEST_SUITE_P(Sizes, PipelineSizes,
                         ::testing::Values(cv::Size(640, 480), cv::Size(320, 240), cv::Size(1280, 720),
                                           cv::Size(1920, 1440), cv::Size(2048, 1536), cv::Size(2592, 1944),
                                           cv::Size(161, 97)),
                         [](const auto& size) {
                             return std::to_string(size.param.width) + "x" +
                                    std::to_string(size.param.height);
                         });

// 640 x 480 is copied unchanged: output stored row r is picture row 479 - r.
TEST(CameraFramePipeline, NativeFrameIsOnlyFlipped) {
    cv::Mat picture(kH, kW, CV_8UC3);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) picture.at<cv::Vec3b>(y, x) = cv::Vec3b::all((x + 3 * y) % 256);
    CameraFramePipeline pipeline;
    const uint8_t* pixels = pipeline.process(picture);
    ASSERT_NE(pixels, nullptr);
    for (int r = 0; r < kH; ++r)
        for (int x = 0; x < kW; ++x)
            ASSERT_EQ(pixels[r * kW + x], (x + 3 * (kH - 1 - r)) % 256) << "row " << r << " col " << x;
}

// The standard weighted conversion of blue-green-red pictures.
TEST(CameraFramePipeline, WeighsChannelsInBgrOrder) {
    struct Case {
        cv::Scalar bgr;
        uint8_t grey;
    };
    const Case cases[] = {
        {{255, 0, 0}, 29},   // 0.114 x 255
        {{0, 255, 0}, 150},  // 0.587 x 255
        {{0, 0, 255}, 76},   // 0.299 x 255
        {{255, 255, 255}, 255}, {{0, 0, 0}, 0},
    };
    CameraFramePipeline pipeline;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bgr);
        const uint8_t* pixels = pipeline.process(cv::Mat(kH, kW, CV_8UC3, c.bgr));
        ASSERT_NE(pixels, nullptr);
        expectLevel(outputMat(pixels), cv::Rect(0, 0, kW, kH), c.grey);
    }
}

// One buffer for the life of the pipeline: each picture overwrites it, and a
// picture of another size, after a reset or without one, is set up afresh.
TEST(CameraFramePipeline, ReusesOneOutputAcrossPicturesAndSizes) {
    CameraFramePipeline pipeline;
    const uint8_t* first = pipeline.process(quadrantPicture({640, 480}, 1, 1, 1, 1));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first[0], 1);

    const uint8_t* second = pipeline.process(quadrantPicture({640, 480}, 2, 2, 2, 2));
    EXPECT_EQ(second, first);
    EXPECT_EQ(first[0], 2);

    pipeline.reset();
    EXPECT_TRUE(pipeline.nativeSize().empty());
    const uint8_t* afterReset = pipeline.process(quadrantPicture({320, 240}, 3, 3, 4, 4));
    EXPECT_EQ(afterReset, first);
    EXPECT_EQ(pipeline.nativeSize(), cv::Size(320, 240));
    EXPECT_EQ(first[0], 4);  // bottom of the picture first
    EXPECT_EQ(first[(kH - 1) * kW], 3);

    // A device that changes size without a reconnect.
    const uint8_t* resized = pipeline.process(quadrantPicture({1280, 720}, 5, 5, 6, 6));
    EXPECT_EQ(resized, first);
    EXPECT_EQ(pipeline.nativeSize(), cv::Size(1280, 720));
    EXPECT_EQ(first[0], 6);
    EXPECT_EQ(first[(kH - 1) * kW], 5);
}

// Pictures the conversion cannot take give nullptr and leave the last frame.
TEST(CameraFramePipeline, RefusesUnusablePicturesAndKeepsTheLastFrame) {
    CameraFramePipeline pipeline;
    ASSERT_NE(pipeline.process(cv::Mat(kH, kW, CV_8UC3, cv::Scalar::all(77))), nullptr);
    const cv::Mat refused[] = {cv::Mat(), cv::Mat(kH, kW, CV_16UC3, cv::Scalar::all(9)),
                               cv::Mat(kH, kW, CV_32FC1, cv::Scalar(9)),
                               cv::Mat(kH, kW, CV_8UC2, cv::Scalar::all(9))};
    for (const cv::Mat& picture : refused) {
        SCOPED_TRACE(picture.empty() ? std::string("empty") : cv::typeToString(picture.type()));
        EXPECT_EQ(pipeline.process(picture), nullptr);
        expectLevel(outputMat(pipeline.output()), cv::Rect(0, 0, kW, kH), 77);
    }
}

// Grey and BGRA pictures are taken as well (a backend asked for raw grey,
// or one that keeps an alpha channel).
TEST(CameraFramePipeline, AcceptsGreyAndBgra) {
    CameraFramePipeline pipeline;
    const uint8_t* grey = pipeline.process(cv::Mat(240, 320, CV_8UC1, cv::Scalar(42)));
    ASSERT_NE(grey, nullptr);
    expectLevel(outputMat(grey), cv::Rect(0, 0, kW, kH), 42);
    const uint8_t* bgra = pipeline.process(cv::Mat(kH, kW, CV_8UC4, cv::Scalar(0, 0, 255, 0)));
    ASSERT_NE(bgra, nullptr);
    expectLevel(outputMat(bgra), cv::Rect(0, 0, kW, kH), 76);
}

}  // namespace
}  // namespace halvex
