// Playback state machine and the frame counter label, driven tick by tick.
#include "tests/engine/engine_fixture.h"
#include "tests/support/engine_test_access.h"

namespace halvex::test {

// The label shows the counter, which names the next frame to read: 1 once frame 0 is on show, and
// 0 again once frame 249 is.
TEST_F(EngineFixture, PlaysAFileFromFrameZeroAndWraps) {
    ASSERT_TRUE(engine->openFile(writeNumberedClip("wrap250.avi", 250)).ok());
    // The short first delay brings frame 0 up almost at once; that first tick then sets the
    // playing delay of 29.
    EXPECT_EQ(ui.timers.at(kFileTimer), 1);
    EXPECT_TRUE(ui.enabled.at(control::kPause));

    fileTick();
    EXPECT_EQ(shownGrey(), greyOfFrame(0));
    EXPECT_EQ(ui.texts.at(control::kFrameCounter), "000001/000250");
    EXPECT_EQ(ui.timers.at(kFileTimer), 29);
    // These 248 ticks show frames 1 to 248 and leave the last frame, 249, for the tick below.
    for (int k = 1; k < 249; ++k) fileTick();
    // Planted so that the 0 expected below can only come from a reset.
    EngineTestAccess::table(*engine).currentSlot = 7;
    fileTick();
    EXPECT_EQ(shownGrey(), greyOfFrame(249));
    EXPECT_EQ(ui.texts.at(control::kFrameCounter), "000000/000250");
    EXPECT_EQ(engine->table().currentSlot, 0u);  // the last frame resets the tracker
}

// In a one-frame file frame 0 is also the last, so each tick wraps the counter to 0 and resets the
// tracker.
TEST_F(EngineFixture, OneFrameFileShowsFrameZeroOnEveryTickAndNeverTracks) {
    ASSERT_TRUE(engine->openFile(writeNumberedClip("one.avi", 1)).ok());
    engine->toggleTracking();
    for (int i = 0; i < 3; ++i) {
        // Planted again on each pass, since the previous tick has already put the slot back to 0.
        EngineTestAccess::table(*engine).currentSlot = 7;
        fileTick();
        EXPECT_EQ(shownGrey(), greyOfFrame(0));
        EXPECT_EQ(ui.texts.at(control::kFrameCounter), "000000/000001");
        EXPECT_EQ(engine->table().currentSlot, 0u);  // reset, and nothing tracked
    }
}

// A paused tick draws the frame the counter names without moving on, so the timer has to keep
// running for a step to become visible. Five ticks leave the counter at 5, and each step adds one
// before the next tick draws.
TEST_F(EngineFixture, PauseStepAndResume) {
    ASSERT_TRUE(engine->openFile(writeNumberedClip("pause.avi", 250)).ok());
    for (int i = 0; i < 5; ++i) fileTick();  // frames 0..4 shown
    engine->pause();
    EXPECT_TRUE(ui.running(kFileTimer));
    for (int i = 0; i < 2; ++i) {
        fileTick();
        EXPECT_EQ(shownGrey(), greyOfFrame(5));
        EXPECT_EQ(ui.texts.at(control::kFrameCounter), "000005/000250");
    }
    engine->step();
    fileTick();
    EXPECT_EQ(shownGrey(), greyOfFrame(6));
    engine->step();
    fileTick();
    EXPECT_EQ(shownGrey(), greyOfFrame(7));

    // If play() asked for a file here, this path would fail to open and ok() would be false.
    ui.aviPath = "/nonexistent/should-not-be-asked.avi";
    EXPECT_TRUE(engine->play().ok());  // resume: no dialog, same file
    EXPECT_EQ(ui.timers.at(kFileTimer), 1);
    // Frame 7 comes up a second time: the paused tick drew it but left the counter at 7.
    fileTick();
    EXPECT_EQ(shownGrey(), greyOfFrame(7));
    fileTick();
    EXPECT_EQ(shownGrey(), greyOfFrame(8));
}

// A step moves the counter by one on top of the tick's own advance: after two ticks it is 2, the
// step makes it 3, and frame 2 is never shown.
TEST_F(EngineFixture, StepWhilePlayingSkipsAFrameAndStepAtTheEndWraps) {
    ASSERT_TRUE(engine->openFile(writeNumberedClip("step.avi", 250)).ok());
    fileTick();
    fileTick();  // frame 1 shown, frame 2 named next
    engine->step();
    fileTick();
    EXPECT_EQ(shownGrey(), greyOfFrame(3));

    // The last index of 250 frames; one more would be 250, so the step has to go to 0.
    EngineTestAccess::playback(*engine).frameCounter = 249;
    engine->step();
    fileTick();
    EXPECT_EQ(shownGrey(), greyOfFrame(0));
}

TEST_F(EngineFixture, WithoutAFileTicksAndStepsDoNothing) {
    engine->step();
    EXPECT_FALSE(ui.running(kFileTimer));
    EXPECT_FALSE(engine->playback().paused);

    ui.timers[kFileTimer] = 1;  // as Resume after a failed open would
    fileTick();
    EXPECT_FALSE(ui.running(kFileTimer));
    EXPECT_EQ(ui.texts.count(control::kFrameCounter), 0u);

    // A counter left past the end (by the camera) reads no frame either.
    ASSERT_TRUE(engine->openFile(writeNumberedClip("short.avi", 10)).ok());
    // Set directly because file ticks wrap at the clip's 10 frames and would not get there.
    EngineTestAccess::playback(*engine).frameCounter = 500;
    fileTick();
    EXPECT_FALSE(ui.running(kFileTimer));
}

// A cancelled dialog (its initial text "*.avi" comes back) is no failure and
// shows nothing; a file that does not open says why, on the label and stderr.
TEST_F(EngineFixture, FailedOpenSaysWhyAndCancelSaysNothing) {
    struct Case {
        const char* chosen;
        const char* message;
    };
    // A null message marks the cancelled dialog, for which both the label and stderr must stay
    // untouched.
    const Case cases[] = {
        {"*.avi", nullptr},
        {"/nonexistent/clip.avi", "could not open filename /nonexistent/clip.avi!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        ui.texts.erase(control::kMessages);
        // Cleared for each case, so the Pause and Step entries read below must come from this
        // play() call.
        ui.enabled.clear();
        ui.aviPath = c.chosen;
        ::testing::internal::CaptureStderr();
        const Status played = engine->play();
        const std::string err = ::testing::internal::GetCapturedStderr();
        // Cancel is no failure; a refused file is one, yet not one that ends the process.
        EXPECT_EQ(played.ok(), c.message == nullptr);
        EXPECT_FALSE(played.fatal());
        EXPECT_EQ(played.message(), c.message ? c.message : "");
        EXPECT_FALSE(ui.running(kFileTimer));
        // Pause and Step end up enabled in both cases, although no file is playing.
        EXPECT_TRUE(ui.enabled.at(control::kStep));
        EXPECT_TRUE(ui.enabled.at(control::kPause));
        if (c.message) {
            EXPECT_EQ(ui.texts.at(control::kMessages), c.message);
            EXPECT_NE(err.find(c.message), std::string::npos) << err;
        } else {
            EXPECT_EQ(ui.texts.count(control::kMessages), 0u);
            EXPECT_EQ(err, "");
        }
    }
}

// The first tick overrides a square chosen before it; a square chosen after it survives the next
// tick.
TEST_F(EngineFixture, FirstTickTurnsTheMaskIntoACircleOnce) {
    engine->commandSquare();
    ASSERT_EQ(engine->settings().maskShape, kSquare);
    ASSERT_TRUE(engine->openFile(writeNumberedClip("first.avi", 3)).ok());
    fileTick();
    EXPECT_EQ(engine->settings().maskShape, kCircle);
    EXPECT_TRUE(ui.checks.at(control::kCircle));
    EXPECT_FALSE(ui.checks.at(control::kSquare));
    engine->commandSquare();
    fileTick();
    EXPECT_EQ(engine->settings().maskShape, kSquare);
}

TEST(SliderMapping, PositionsGiveThresholdAndSampling) {
    // Whole-number division rounds down: 50 gives 12750 / 100 = 127 and 51 gives 13005 / 100 =
    // 130.
    const std::pair<int, uint32_t> thresholds[] = {{0, 0}, {10, 25}, {50, 127}, {51, 130}, {100, 255}};
    for (auto [p, t] : thresholds) {
        SCOPED_TRACE(p);
        EXPECT_EQ(thresholdFromPosition(p), t);
    }
    for (int p = 0; p <= 100; ++p) EXPECT_EQ(thresholdFromPosition(p), uint32_t(255 * p / 100)) << p;

    // First and last position of every sampling value.
    const int ranges[22][2] = {{0, 1},   {2, 3},   {4, 4},   {5, 6},   {7, 8},   {9, 10},  {11, 13}, {14, 15},
                               {16, 19}, {20, 22}, {23, 26}, {27, 30}, {31, 35}, {36, 41}, {42, 47}, {48, 53},
                               {54, 60}, {61, 68}, {69, 77}, {78, 86}, {87, 96}, {97, 100}};
    // Only the two ends of each range are checked; together the ranges cover 0 to 100 without
    // gaps, and sampling 3 has position 4 alone.
    for (uint32_t s = 1; s <= 22; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(samplingFromPosition(ranges[s - 1][0]), s);
        EXPECT_EQ(samplingFromPosition(ranges[s - 1][1]), s);
    }
}

// The expected values agree with the mapping tables above: position 51 is threshold 130, position
// 4 is sampling 3.
TEST_F(EngineFixture, SliderReleaseSetsTheValueAndItsLabel) {
    engine->contrastReleased(51);
    EXPECT_EQ(engine->settings().threshold, 130u);
    EXPECT_EQ(ui.texts.at(control::kThresholdLabel), "130");
    engine->samplingReleased(4);
    EXPECT_EQ(engine->settings().sampling, 3u);
    EXPECT_EQ(ui.texts.at(control::kSamplingLabel), "3");
}

}  // namespace halvex::test
