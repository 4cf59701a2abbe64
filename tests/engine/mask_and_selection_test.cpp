// Mask commands, the drag rules and Select Track on the engine.
#include <fstream>
#include <sstream>

#include "tests/engine/engine_fixture.h"
#include "tests/support/engine_test_access.h"

namespace halvex::test {

namespace {

float maskAt(const Engine& e, int x, int displayRow) { return e.maskValues()[(481 - displayRow) * 640 + x]; }

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST_F(EngineFixture, ResetSetsTheResetSizesAndKeepsTheCentre) {
    EngineTestAccess::settings(*engine).mask.centreX = 300;
    EngineTestAccess::settings(*engine).showMask = false;
    engine->commandReset();
    EXPECT_EQ(engine->settings().mask.outer, 200u);
    EXPECT_EQ(engine->settings().mask.inner, 50u);
    EXPECT_EQ(engine->settings().mask.centreX, 300);
    EXPECT_TRUE(engine->settings().showMask);
    EXPECT_TRUE(ui.checks.at(control::kShowMask));
}

TEST_F(EngineFixture, DragGrabsTheHoleBeforeTheOuterEdge) {
    struct Case {
        bool innerOn;
        bool showMask;
        bool freeHand;
        uint32_t inner, outer;
    };
    // Centre (322, 281), inner 40, outer 60; the pointer 50 px right of the centre.
    const Case cases[] = {
        {true, true, false, 50, 60},
        {false, true, false, 40, 50},
        {true, false, false, 40, 60},
        {true, true, true, 40, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.innerOn * 100 + c.showMask * 10 + c.freeHand);
        EngineTestAccess::settings(*engine).innerMaskOn = c.innerOn;
        EngineTestAccess::settings(*engine).showMask = c.showMask;
        EngineTestAccess::settings(*engine).freeHand = c.freeHand;
        EngineTestAccess::settings(*engine).mask.inner = 40;
        EngineTestAccess::settings(*engine).mask.outer = 60;
        engine->mouseMove(true, 372, 281, MouseButtons::kExactlyLeft);
        EXPECT_EQ(engine->settings().mask.inner, c.inner);
        EXPECT_EQ(engine->settings().mask.outer, c.outer);
        EXPECT_EQ(ui.texts.at(control::kPosition), "<0372  0281>");
    }
}

TEST_F(EngineFixture, FreeHandDragErasesASpotFromTheMask) {
    engine->commandCircle();
    ASSERT_GT(maskAt(*engine, 400, 281), 0.0f);
    EngineTestAccess::settings(*engine).freeHand = true;
    engine->mouseMove(true, 400, 281, MouseButtons::kExactlyLeft);
    EXPECT_EQ(maskAt(*engine, 400, 281), 0.0f);
    EXPECT_GT(maskAt(*engine, 420, 281), 0.0f);
    engine->commandReset();
    EXPECT_GT(maskAt(*engine, 400, 281), 0.0f);
}

struct SelectionFixture : EngineFixture {
    // A chain through slots 2 to 6, record 0 each, colour 3, drawn in slot 6.
    void buildChain() {
        TrackTable& t = EngineTestAccess::table(*engine);
        for (uint32_t s = 2; s <= 6; ++s) {
            FrameSlot& slot = t.slots[s];
            slot.count = 1;
            slot.time = TickTime{2026, 1, 0, 1, 14, 5, 9, uint16_t(100 + s)};
            ParticleRecord& r = slot.records[0];
            r = ParticleRecord{};
            r.x = 100 + s;
            r.y = 100;
            r.colour = 3;
            r.missed = 1;
            r.prev = s == 2 ? UNSET : 0;
            r.next = s == 6 ? UNSET : 0;
            r.length = s - 1;
        }
        t.currentSlot = 6;
        EngineTestAccess::pickMap(*engine).cells[382][106] = PickCell{6, 0};
    }
};

TEST_F(SelectionFixture, SelectTrackAppendsABlockAndShowsTheTrackAlone) {
    buildChain();
    engine->setLogPath(::testing::TempDir() + "/select-track.txt");
    std::remove(engine->settings().logPath.c_str());
    ASSERT_TRUE(engine->selectTrack(110, 380));
    ASSERT_TRUE(engine->selectTrack(106, 382));
    const std::string log = readFile(engine->settings().logPath);
    EXPECT_EQ(log.rfind("\r\n$NEW TRACK\r\n", 0), 0u);
    size_t blocks = 0;
    for (size_t at = log.find("$$END TRACK"); at != std::string::npos; at = log.find("$$END TRACK", at + 1))
        ++blocks;
    EXPECT_EQ(blocks, 2u);
    EXPECT_NE(log.find("14\t 05\t 09\t 0102\t0102\t 0382\r\n"), std::string::npos);
    EXPECT_EQ(log.find("0106\t 0382"), std::string::npos);  // the latest point is left out
    EXPECT_EQ(engine->settings().viewMode, kViewSelectedTrack);
    EXPECT_EQ(ui.viewTab, kViewSelectedTrack);
    // Slot 2's dot in palette colour 3 (red), centred on display row 382.
    EXPECT_EQ(engine->layers().selectedTrackPicture.px[382][102], rgbPixel(255, 0, 0));
    // Slot 5's dot reaches column 106; slot 6's would reach 107.
    EXPECT_EQ(engine->layers().selectedTrackPicture.px[382][107], kBlack);
}

TEST_F(SelectionFixture, AnUnwritableLogSaysSoAndChangesNothingElse) {
    buildChain();
    engine->setLogPath("/nonexistent-folder/track.txt");
    EXPECT_FALSE(engine->selectTrack(106, 382));
    EXPECT_NE(ui.texts.at(control::kMessages).find("/nonexistent-folder/track.txt"), std::string::npos);
    EXPECT_EQ(engine->settings().viewMode, kViewVideo);
    EXPECT_EQ(engine->layers().selectedTrackPicture.px[382][102], kBlack);
}

// The report of a failed save is printed and stays on the label while the
// tracker goes on (tracked frames would otherwise clear it within 60 ms);
// the user's next command lets the tracker's messages through again.
TEST_F(SelectionFixture, AnUnwritableLogIsReportedUntilTheUserActsAgain) {
    ASSERT_TRUE(engine->openFile(writeSpotClip("held-report.avi", 12)).ok());
    engine->toggleTracking();
    fileTick();  // counter 1: the tracker resets and its dots are cleared
    buildChain();
    engine->setLogPath("/nonexistent-folder/track.txt");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(engine->selectTrack(106, 382));
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string report = ui.texts.at(control::kMessages);
    EXPECT_NE(report.find("/nonexistent-folder/track.txt"), std::string::npos);
    EXPECT_EQ(err, report + "\n");

    ASSERT_EQ(ui.texts.count(control::kTrackTime), 0u);
    for (int i = 0; i < 3; ++i) fileTick();  // counters 2 and 4 track
    ASSERT_EQ(ui.texts.count(control::kTrackTime), 1u);
    EXPECT_EQ(ui.texts.at(control::kMessages), report);

    engine->toggleFreeHand();
    fileTick();
    fileTick();  // counter 6 tracks
    EXPECT_EQ(ui.texts.at(control::kMessages), "");
}

// After 5,000 tracked slots the ring has refilled the slot of an old dot that
// is still marked in the pick map; clicking that dot must not log the
// unrelated track that now lives in its slot.
TEST_F(SelectionFixture, AStaleDotAfterTheRingWrappedPicksNothing) {
    buildChain();  // dot of slot 6, record 0 at column 106, display row 382
    TrackTable& t = EngineTestAccess::table(*engine);
    // One particle at (300, image row 300) tracked in every slot since.
    for (uint32_t i = 0; i < kSlotCount + 1; ++i) {
        const uint32_t s = t.advanceSlot();
        FrameSlot& slot = t.slots[s];
        slot.count = 1;
        ParticleRecord& r = slot.records[0];
        r = ParticleRecord{};
        r.x = 300;
        r.y = 300;
        r.colour = 4;
        r.missed = 1;
        r.length = i + 1;
        r.next = UNSET;
        r.prev = s <= 1 ? UNSET : 0;
        if (s >= 2) t.slots[s - 1].records[0].next = 0;
    }
    ASSERT_EQ(t.currentSlot, 7u);
    engine->redraw();  // draws the latest dot at (300, 182)
    ASSERT_EQ(engine->pickMap().cells[382][106].slot, 6u);

    engine->setLogPath(::testing::TempDir() + "/stale-pick.txt");
    std::remove(engine->settings().logPath.c_str());
    EXPECT_FALSE(engine->selectTrack(106, 382));
    EXPECT_FALSE(std::ifstream(engine->settings().logPath).good());
    EXPECT_EQ(engine->settings().viewMode, kViewVideo);

    // The dot drawn by the latest slot still picks its own track.
    EXPECT_TRUE(engine->selectTrack(300, 182));
    EXPECT_NE(readFile(engine->settings().logPath).find("\t0300\t 0182\r\n"), std::string::npos);
}

TEST_F(SelectionFixture, AClickNearNoDotChangesNothing) {
    buildChain();
    engine->setLogPath(::testing::TempDir() + "/untouched.txt");
    std::remove(engine->settings().logPath.c_str());
    EXPECT_FALSE(engine->selectTrack(400, 100));
    EXPECT_FALSE(std::ifstream(engine->settings().logPath).good());
    EXPECT_EQ(engine->settings().viewMode, kViewVideo);
}

}  // namespace halvex::test
