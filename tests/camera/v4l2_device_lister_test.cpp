#include "video/camera/v4l2_device_lister.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

namespace halvex {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kCapture = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;

v4l2_capability caps(const char* card, uint32_t capabilities, uint32_t deviceCaps = 0) {
    v4l2_capability c{};
    std::memcpy(c.card, card, std::min(std::strlen(card), sizeof c.card));
    c.capabilities = capabilities;
    c.device_caps = deviceCaps;
    return c;
}

// A uvc camera as the kernel shows it: the capture node and its metadata node
// share the physical device's capabilities; device_caps tells them apart.
v4l2_capability uvcCapture(const char* card) {
    return caps(card, kCapture | V4L2_CAP_META_CAPTURE | V4L2_CAP_DEVICE_CAPS, kCapture);
}
v4l2_capability uvcMetadata(const char* card) {
    return caps(card, kCapture | V4L2_CAP_META_CAPTURE | V4L2_CAP_DEVICE_CAPS,
                V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING);
}

// A directory of empty files standing for device nodes, and the answers of
// VIDIOC_QUERYCAP by path; a node without an answer does not open.
class FakeDev : public ::testing::Test {
protected:
    void SetUp() override {
        root_ =
            fs::temp_directory_path() /
            ("halvex_v4l2_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    void node(const std::string& name) { std::ofstream(root_ / name).put('\0'); }
    void device(const std::string& name, const v4l2_capability& c) {
        node(name);
        answers_[(root_ / name).string()] = c;
    }
    std::vector<CameraDevice> list(int maxDevices) {
        V4l2DeviceLister lister(root_.string(), [this](const std::string& path, v4l2_capability& c) {
            queried_.push_back(path);
            const auto it = answers_.find(path);
            if (it == answers_.end()) return false;
            c = it->second;
            return true;
        });
        return lister.enumerateDevices(maxDevices);
    }

    fs::path root_;
    std::map<std::string, v4l2_capability> answers_;
    std::vector<std::string> queried_;
};

void expectDevices(const std::vector<CameraDevice>& got,
                   const std::vector<std::pair<std::string, int>>& expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].name, expected[i].first);
        EXPECT_EQ(got[i].number, expected[i].second);
    }
}

// video1 is the metadata node of the camera at video0: positions 0 and 1 are
// devices 0 and 2.
TEST_F(FakeDev, SkipsNodesThatDoNotCaptureVideoAndKeepsTheirNumbers) {
    device("video0", uvcCapture("Cam A"));
    device("video1", uvcMetadata("Cam A"));
    device("video2", uvcCapture("Cam B"));
    expectDevices(list(10), {{"Cam A", 0}, {"Cam B", 2}});
}

TEST_F(FakeDev, ReadsTheCapabilitiesFieldWhenDeviceCapsAreNotSet) {
    device("video0", caps("Old capture", V4L2_CAP_VIDEO_CAPTURE));
    device("video1", caps("Old output", V4L2_CAP_VIDEO_OUTPUT));
    // device_caps without the flag that says it is valid is ignored.
    device("video2", caps("Stale field", V4L2_CAP_VIDEO_OUTPUT, V4L2_CAP_VIDEO_CAPTURE));
    device("video3", caps("Multiplanar", V4L2_CAP_VIDEO_CAPTURE_MPLANE | V4L2_CAP_DEVICE_CAPS,
                          V4L2_CAP_VIDEO_CAPTURE_MPLANE));
    expectDevices(list(10), {{"Old capture", 0}});
}

// Numeric order, not the directory's or the names' order.
TEST_F(FakeDev, ListsInAscendingDeviceNumber) {
    for (const int n : {10, 2, 33, 1, 0})
        device("video" + std::to_string(n), uvcCapture(("Cam " + std::to_string(n)).c_str()));
    expectDevices(list(10), {{"Cam 0", 0}, {"Cam 1", 1}, {"Cam 2", 2}, {"Cam 10", 10}, {"Cam 33", 33}});
}

TEST_F(FakeDev, IgnoresEntriesThatAreNotVideoNodesAndNodesThatDoNotOpen) {
    for (const char* name : {"video", "videoX", "video1a", "video01", "video-1", "video+2",
                             "video99999999999", "vbi0", "media0", "Video3"})
        device(name, uvcCapture(name));
    node("video4");  // no answer: cannot be opened or is no V4L2 device
    device("video5", uvcCapture("Real"));
    expectDevices(list(10), {{"Real", 5}});
    // Only the well-formed node names were asked.
    EXPECT_EQ(queried_, (std::vector<std::string>{(root_ / "video4").string(), (root_ / "video5").string()}));
}

TEST_F(FakeDev, StopsAtTheLimit) {
    for (int n = 0; n < 12; ++n) device("video" + std::to_string(n), uvcCapture("Cam"));
    device("video12", uvcMetadata("Cam"));
    const auto ten = list(10);
    ASSERT_EQ(ten.size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(ten[static_cast<size_t>(i)].number, i);
    EXPECT_EQ(queried_.size(), 10u);  // no node past the limit is opened
    EXPECT_EQ(list(3).size(), 3u);
    EXPECT_TRUE(list(0).empty());
    EXPECT_TRUE(list(-1).empty());
}

// The card field is 32 bytes and need not end in NUL.
TEST_F(FakeDev, NamesComeFromTheCardFieldWithinItsBounds) {
    const std::string full32(32, 'x');
    device("video0", uvcCapture(full32.c_str()));
    device("video1", uvcCapture("Short"));
    device("video2", uvcCapture(""));
    expectDevices(list(10), {{full32, 0}, {"Short", 1}, {(root_ / "video2").string(), 2}});
}

TEST(V4l2DeviceLister, MissingRootListsNothing) {
    V4l2DeviceLister lister("/nonexistent/halvex-dev", [](const std::string&, v4l2_capability&) {
        ADD_FAILURE() << "nothing to query";
        return false;
    });
    EXPECT_TRUE(lister.enumerateDevices(10).empty());
}

// The real query on files that are no V4L2 devices.
TEST_F(FakeDev, RealQueryRefusesWhatIsNoDevice) {
    node("video0");
    v4l2_capability c{};
    EXPECT_FALSE(queryV4l2Capability((root_ / "video0").string(), c));
    EXPECT_FALSE(queryV4l2Capability((root_ / "video9").string(), c));
    V4l2DeviceLister lister(root_.string());
    EXPECT_TRUE(lister.enumerateDevices(10).empty());
}

}  // namespace
}  // namespace halvex
