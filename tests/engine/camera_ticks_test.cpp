// The camera path of the frame loop and its controls, with a fake device.
#include <cstring>

#include "tests/engine/engine_fixture.h"
#include "tests/support/engine_test_access.h"

namespace halvex::test {

struct CameraFixture : EngineFixture {
    void connect() {
        ui.cameraAnswer = 1;
        ui.cameraNumber = 2;
        engine->connectCamera();
    }
};

TEST_F(CameraFixture, ConnectingOpensTheChosenDeviceAndHidesTheFileButtons) {
    connect();
    EXPECT_EQ(camera.openedNumber, 2);
    EXPECT_TRUE(engine->playback().cameraMode);
    EXPECT_EQ(ui.timers.at(kCameraTimer), 29);
    EXPECT_FALSE(ui.visible.at(control::kPlay));
    EXPECT_FALSE(ui.visible.at(control::kPause));
    EXPECT_FALSE(ui.visible.at(control::kStep));

    engine->connectCamera();  // off again
    EXPECT_EQ(camera.releases, 1);
    EXPECT_FALSE(ui.running(kCameraTimer));
    EXPECT_TRUE(ui.visible.at(control::kPlay));
}

TEST_F(CameraFixture, TicksCountResetAtOneAndTrackOnMultiplesOfTheSamplingStep) {
    connect();
    engine->toggleTracking();
    for (int i = 0; i < 3; ++i) camera.pictures.push_back(pictureWithSpot());

    EngineTestAccess::table(*engine).currentSlot = 5;
    cameraTick();
    // The previous tick time is still zero: the elapsed value is the time
    // since midnight.
    EXPECT_EQ(ui.texts.at(control::kFrameCounter), "000001 @ 37230400ms");
    EXPECT_EQ(engine->playback().frameCounter, 1u);
    EXPECT_EQ(engine->table().currentSlot, 0u);  // reset at count 1
    EXPECT_EQ(ui.timers.at(kCameraTimer), 1);

    clock.time.millisecond = 450;
    cameraTick();  // count 2: tracked
    EXPECT_EQ(ui.texts.at(control::kFrameCounter), "000002 @ 000050ms");
    EXPECT_EQ(engine->table().currentSlot, 1u);
    EXPECT_EQ(ui.texts.at(control::kTrackTime), "10:20:30.450");
    EXPECT_EQ(ui.texts.at(control::kParticleCount), "01");

    cameraTick();  // count 3: not tracked
    EXPECT_EQ(engine->table().currentSlot, 1u);
}

TEST_F(CameraFixture, ClearLogsSetsTheCountToOneSoTheNextTickDoesNotResetAgain) {
    connect();
    for (int i = 0; i < 5; ++i) camera.pictures.push_back(pictureWithSpot());
    cameraTick();
    cameraTick();
    cameraTick();
    engine->clearLogs();
    EXPECT_EQ(engine->playback().frameCounter, 1u);
    EngineTestAccess::playback(*engine).clearOverlays = false;
    EngineTestAccess::settings(*engine).viewMode = kViewTracker;  // keep the render from lowering the flag
    cameraTick();
    EXPECT_EQ(engine->playback().frameCounter, 2u);
    EXPECT_FALSE(engine->playback().clearOverlays);
}

TEST_F(CameraFixture, ADeviceThatDoesNotOpenLeavesCameraMode) {
    camera.opens = false;
    connect();
    EXPECT_FALSE(engine->playback().cameraMode);
    EXPECT_FALSE(ui.checks.at(control::kConnectCamera));
    EXPECT_FALSE(ui.running(kCameraTimer));
    EXPECT_EQ(ui.texts.at(control::kMessages), "The chosen camera could not be opened.");
}

TEST_F(CameraFixture, AStalledDeviceIsReportedUntilItDeliversAgain) {
    connect();
    engine->toggleTracking();
    camera.pictures.push_back(pictureWithSpot());
    cameraTick();
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) cameraTick();  // nothing delivered; counts 2 and 4 track
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(shownGrey(), 200);
    EXPECT_EQ(ui.texts.at(control::kParticleCount), "01");  // the still picture is tracked
    // The tracked frames do not wipe the report, and it is printed once.
    EXPECT_EQ(ui.texts.at(control::kMessages), "The camera delivers no picture; the last one stays.");
    EXPECT_EQ(err, "The camera delivers no picture; the last one stays.\n");
    EXPECT_TRUE(ui.running(kCameraTimer));

    std::vector<uint8_t> darker(640 * 480, 60);
    camera.pictures.push_back(darker);
    camera.pictures.push_back(darker);
    cameraTick();
    EXPECT_EQ(shownGrey(), 60);
    EXPECT_EQ(ui.texts.at(control::kMessages), "The camera delivers pictures again.");
}

// Paused on a file, the camera on and off, then ">": the counter the camera
// left behind is taken into the file's range, so playback goes on.
TEST_F(CameraFixture, ResumeAfterTheCameraPlaysTheFileAgain) {
    ASSERT_TRUE(engine->openFile(writeNumberedClip("resume-after-camera.avi", 10)).ok());
    for (int i = 0; i < 3; ++i) fileTick();
    engine->pause();
    connect();
    for (int i = 0; i < 15; ++i) camera.pictures.push_back(std::vector<uint8_t>(640 * 480, 7));
    for (int i = 0; i < 15; ++i) cameraTick();
    ASSERT_EQ(engine->playback().frameCounter, 15u);
    engine->connectCamera();  // off

    EXPECT_TRUE(engine->play().ok());
    fileTick();
    EXPECT_EQ(shownGrey(), greyOfFrame(5));
    EXPECT_EQ(ui.texts.at(control::kFrameCounter), "000006/000010");
    EXPECT_TRUE(ui.running(kFileTimer));
}

TEST_F(CameraFixture, ExitReleasesTheCamera) {
    connect();
    engine->prepareExit();
    EXPECT_EQ(camera.releases, 1);
    EXPECT_FALSE(ui.running(kCameraTimer));
}

}  // namespace halvex::test
