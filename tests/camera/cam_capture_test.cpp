#include "video/camera/cam_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "tests/camera/fake_capture_device.h"
#include "video/camera/opencv_capture_device.h"

namespace halvex {
namespace {

constexpr int kW = CameraFramePipeline::kWidth;
constexpr int kH = CameraFramePipeline::kHeight;

cv::Mat uniform(cv::Size size, uint8_t level) { return cv::Mat(size, CV_8UC3, cv::Scalar::all(level)); }

// Top half `top`, bottom half `bottom`: shows where the flip put the rows.
cv::Mat halves(cv::Size size, uint8_t top, uint8_t bottom) {
    cv::Mat picture = uniform(size, top);
    picture.rowRange(size.height / 2, size.height).setTo(cv::Scalar::all(bottom));
    return picture;
}

struct CaptureFixture : ::testing::Test {
    CaptureFixture() {
        auto fake = std::make_unique<FakeCaptureDevice>(log, true);
        device = fake.get();
        capture = std::make_unique<CCamCapture>(std::move(fake));
    }
    FakeCaptureLog log;
    FakeCaptureDevice* device = nullptr;
    std::unique_ptr<CCamCapture> capture;
};

TEST(CCamCapture, DeviceThatDoesNotOpenGivesFalseAndNoPictures) {
    FakeCaptureLog log;
    CCamCapture capture(std::make_unique<FakeCaptureDevice>(log, false));
    EXPECT_FALSE(capture.createCapture(3));
    EXPECT_FALSE(capture.isOpen());
    EXPECT_EQ(log.opened, std::vector<int>{3});
    EXPECT_EQ(capture.grabFrame(), nullptr);
    EXPECT_EQ(log.grabs, 0);
}

TEST_F(CaptureFixture, NegativeNumberOpensNothing) {
    EXPECT_FALSE(capture->createCapture(NO_CAMERA));
    EXPECT_TRUE(log.opened.empty());
    EXPECT_FALSE(capture->isOpen());
}

TEST_F(CaptureFixture, GrabsAskForFifteenFpsAndDeliverTheFlippedFrame) {
    device->script({halves({kW, kH}, 200, 50), halves({kW, kH}, 30, 90)});
    ASSERT_TRUE(capture->createCapture(2));
    EXPECT_TRUE(capture->isOpen());
    EXPECT_EQ(log.opened, std::vector<int>{2});

    const uint8_t* first = capture->grabFrame();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first[0], 50);  // bottom row of the picture first
    EXPECT_EQ(first[(kH - 1) * kW + kW - 1], 200);

    const uint8_t* second = capture->grabFrame();
    EXPECT_EQ(second, first);  // the same bytes, overwritten
    EXPECT_EQ(first[0], 90);
    EXPECT_EQ(first[(kH - 1) * kW], 30);

    EXPECT_EQ(log.fps, (std::vector<double>{15.0, 15.0}));
    EXPECT_EQ(log.grabs, 2);
}

// A device that stops delivering gives nullptr (the frame loop keeps the
// last frame) and is used again as soon as pictures come back.
TEST_F(CaptureFixture, StalledDeviceGivesNullThenResumes) {
    device->script({uniform({kW, kH}, 11), cv::Mat(), cv::Mat(), uniform({kW, kH}, 22)});
    ASSERT_TRUE(capture->createCapture(0));
    const uint8_t* frame = capture->grabFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame[0], 11);
    EXPECT_EQ(capture->grabFrame(), nullptr);
    EXPECT_EQ(capture->grabFrame(), nullptr);
    EXPECT_EQ(frame[0], 11);  // a stall leaves the last frame alone
    EXPECT_EQ(capture->grabFrame(), frame);
    EXPECT_EQ(frame[0], 22);
    EXPECT_EQ(capture->grabFrame(), nullptr);  // script over
    EXPECT_EQ(log.fps.size(), 5u);
}

// Release closes the device; a reconnect to a device of another size sets the
// conversion up for that size.
TEST_F(CaptureFixture, ReleaseThenReconnectWithAnotherSize) {
    device->script({halves({kW, kH}, 1, 2)});
    ASSERT_TRUE(capture->createCapture(0));
    ASSERT_NE(capture->grabFrame(), nullptr);

    capture->releaseCapture();
    EXPECT_FALSE(capture->isOpen());
    EXPECT_EQ(log.releases, 1);
    const int grabsBefore = log.grabs;
    EXPECT_EQ(capture->grabFrame(), nullptr);
    EXPECT_EQ(log.grabs, grabsBefore);  // nothing asked of a closed device

    device->script({halves({320, 240}, 7, 8)});
    ASSERT_TRUE(capture->createCapture(4));
    const uint8_t* frame = capture->grabFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame[0], 8);
    EXPECT_EQ(frame[(kH - 1) * kW], 7);
    EXPECT_EQ(log.opened, (std::vector<int>{0, 4}));
}

TEST_F(CaptureFixture, OpeningAgainClosesTheOpenDeviceFirst) {
    ASSERT_TRUE(capture->createCapture(0));
    ASSERT_TRUE(capture->createCapture(1));
    EXPECT_EQ(log.releases, 1);
    EXPECT_EQ(log.opened, (std::vector<int>{0, 1}));
}

// The real device class, on a number with no device behind it.
TEST(OpenCvCaptureDevice, MissingDeviceDoesNotOpen) {
    constexpr int kNumber = 63;
    if (std::filesystem::exists("/dev/video" + std::to_string(kNumber)))
        GTEST_SKIP() << "/dev/video63 exists on this machine";
    OpenCvCaptureDevice device;
    EXPECT_FALSE(device.open(kNumber));
    EXPECT_FALSE(device.isOpened());
    EXPECT_FALSE(device.grab());
    cv::Mat picture;
    EXPECT_FALSE(device.retrieve(picture));
    EXPECT_FALSE(device.open(-1));
}

}  // namespace
}  // namespace halvex
