// The window after start-up: every control at its place with its state.
#include "tests/window/window_fixture.h"

#include "window/picture_widget.h"

namespace halvex::test {

// Fixes the layout in pixels and the state each control has before any input. Other tests rely on
// these values, such as the picture's offset and the disabled pause and step buttons.
TEST_F(WindowFixture, ControlsSitAtTheirPlacesWithTheirStartUpStates) {
    EXPECT_EQ(window->size(), QSize(890, 535));
    EXPECT_EQ(window->windowTitle(), "Halvex");
    EXPECT_EQ(window->picture()->geometry(), QRect(12, 33, 644, 491));

    struct Expect {
        int id;
        QString caption;
        QRect place;
        bool enabled;
        bool hidden;
    };
    // The two hidden buttons share the space of the visible ones: 1029 spans x 677 to 760 and
    // covers 1018 at 701, so both sets must not be shown together.
    const Expect buttons[] = {
        {1, "EXIT", QRect(822, 2, 56, 28), true, false},
        {1015, ">", QRect(812, 47, 29, 23), true, false},
        {1018, "||>", QRect(701, 47, 29, 23), false, false},
        {1021, "| |", QRect(758, 47, 29, 23), false, false},
        {1029, "Video Format", QRect(677, 47, 84, 24), true, true},
        {1030, "Video Source", QRect(774, 47, 84, 24), true, true},
        {1039, "Reset", QRect(677, 203, 35, 18), true, false},
    };
    for (const Expect& e : buttons) {
        SCOPED_TRACE(e.id);
        auto* b = get<QPushButton>(e.id);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->objectName(), QString::number(e.id));
        EXPECT_EQ(b->text(), e.caption);
        EXPECT_EQ(b->geometry(), e.place);
        EXPECT_EQ(b->isEnabled(), e.enabled);
        // isHidden reads the control's own flag. isVisible would be false for all of them, as the
        // window itself has not been shown.
        EXPECT_EQ(b->isHidden(), e.hidden);
    }
    EXPECT_TRUE(get<QPushButton>(1)->isDefault());

    const std::pair<int, bool> boxes[] = {{1014, false}, {1035, false}, {1034, true},
                                          {1036, true},  {1040, true},  {1048, false},
                                          {1025, false}, {1033, true},  {1032, false}};
    for (auto [id, on] : boxes) {
        SCOPED_TRACE(id);
        EXPECT_EQ(checked(id), on);
    }

    EXPECT_EQ(text(1028), "[-----------------]");
    // Labels 1037 and 1043 repeat the engine's starting threshold of 132 and sampling of 1. Slider
    // 1000 stands at 51 with a maximum of 100, so its position is not the threshold itself.
    EXPECT_EQ(text(1037), "132");
    EXPECT_EQ(text(1043), "1");
    EXPECT_EQ(text(1038), "Static");
    EXPECT_EQ(text(1049), "");
    EXPECT_EQ(text(1026), "System Messages will appear here...");
    EXPECT_EQ(get<QSlider>(1000)->value(), 51);
    EXPECT_EQ(get<QSlider>(1001)->value(), 1);
    EXPECT_EQ(get<QSlider>(1000)->maximum(), 100);

    auto* tabs = get<QTabBar>(1046);
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "Video");
    EXPECT_EQ(tabs->tabText(1), "Tracker");
    EXPECT_EQ(tabs->tabText(2), "Selected Track");
    EXPECT_EQ(tabs->currentIndex(), 0);

    EXPECT_FALSE(window->timerActive(kFileTimer));
    EXPECT_FALSE(window->timerActive(kCameraTimer));
}

TEST_F(WindowFixture, StartUpStateOfTheEngine) {
    const Engine& e = engine();
    EXPECT_EQ(e.settings().threshold, 132u);
    EXPECT_EQ(e.settings().sampling, 1u);
    EXPECT_EQ(e.settings().maskShape, kCircle);
    EXPECT_TRUE(e.playback().firstTickPending);
    // Built from the fixed clock and the fixture's folder, so the whole path can be compared; a
    // trailing slash left on the folder would double the separator.
    EXPECT_EQ(e.settings().logPath, documentsFolder() + "/halvexs-2010-08-01-09-07-05.txt");
    // The first mask is still the square of the start-up geometry: its
    // corner (322 - 150, 281 - 150) is admitted, which no circle of 160 does.
    const float* mask = e.maskValues();
    // Rows are stored bottom first, so y = 131 is row 481 - 131 = 350. The corner is about 212
    // from the centre, since 150 * 150 * 2 = 45000, well outside a radius of 160.
    EXPECT_GT(mask[(481 - 131) * 640 + 172], 0.0f);
    // Rows 480 and 481 of both frame buffers stay zero.
    for (int i = 480 * 640; i < 482 * 640; ++i) {
        // ASSERT stops at the first bad pixel; EXPECT could print a failure for each of the 1280
        // positions in both buffers.
        ASSERT_EQ(e.frame().pixels[i], 0);
        ASSERT_EQ(e.foreground().pixels[i], 0);
    }
}

}  // namespace halvex::test
