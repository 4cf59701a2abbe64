// The window's handlers driven through real Qt events.
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include "tests/support/engine_test_access.h"
#include "tests/support/too_wide_clip.h"
#include "tests/window/window_fixture.h"
#include "window/picture_widget.h"

namespace halvex::test {

namespace {

// Delivers the event straight to target and returns after its handlers have run, so results can be
// checked on the next line. pos is in target's own coordinates. For a move, button is NoButton and
// buttons holds what is pressed.
void sendMouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, buttons, modifiers);
    QApplication::sendEvent(target, &event);
}

// Picture coordinates -> the window's client coordinates.
QPoint onPicture(CHalvexDlg& w, int x, int y) { return w.picture()->pos() + QPoint(x, y); }

// Answers the next pop-up menu by pressing the given keys in it.
void answerMenu(std::vector<int> keys, QString* shown = nullptr) {
    // Call this before the click that opens the menu: the timer fires inside the menu's own event
    // loop, which would otherwise wait for a user. shown is kept as a pointer and must still exist
    // when the timer fires.
    QTimer::singleShot(50, [keys, shown] {
        QWidget* popup = QApplication::activePopupWidget();
        // Without a pop-up, shown keeps its old value, which lets a test tell that no menu came.
        if (!popup) return;
        if (shown) {
            QStringList items;
            for (QAction* a : static_cast<QMenu*>(popup)->actions())
                items << (a->isSeparator() ? "-" : a->text());
            *shown = items.join("|");
        }
        for (int key : keys) QTest::keyClick(popup, Qt::Key(key));
    });
}

}  // namespace

// With tracking off, choosing tab 1 must bounce back to 0 in both the tab bar and the engine. Once
// the box turns tracking on, tab 2 has to stay selected.
TEST_F(WindowFixture, ViewTabsFallBackToVideoWhileTrackingIsOff) {
    auto* tabs = get<QTabBar>(1046);
    tabs->setCurrentIndex(1);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(engine().settings().viewMode, kViewVideo);

    // Clicks near the corner, on the box itself, since the middle of a wide check box can lie
    // outside its clickable part.
    QTest::mouseClick(get<QCheckBox>(1025), Qt::LeftButton, {},
                      get<QCheckBox>(1025)->rect().topLeft() + QPoint(6, 6));
    ASSERT_TRUE(engine().playback().trackingOn);
    tabs->setCurrentIndex(2);
    EXPECT_EQ(tabs->currentIndex(), 2);
    EXPECT_EQ(engine().settings().viewMode, kViewSelectedTrack);
}

TEST_F(WindowFixture, LeftDragResizesOnlyWithExactlyTheLeftButton) {
    struct Case {
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers mods;
        bool resizes;
    };
    const Case cases[] = {
        {Qt::LeftButton, Qt::NoModifier, true},
        {Qt::LeftButton, Qt::ShiftModifier, false},
        {Qt::LeftButton, Qt::ControlModifier, false},
        {Qt::LeftButton | Qt::RightButton, Qt::NoModifier, false},
        {Qt::MiddleButton, Qt::NoModifier, false},
        {Qt::NoButton, Qt::NoModifier, false},
    };
    for (const Case& c : cases) {
        // Buttons and modifiers make one number: left alone gives 100, left with Shift 102, left
        // with Control 104, left and right together 300.
        SCOPED_TRACE(int(c.buttons) * 100 + int(c.mods >> 24));
        // Set again for each case, because the first one leaves 170 behind and the refusing cases
        // must start from 160.
        EngineTestAccess::settings(engine()).mask.outer = 160;
        // 170 px right of the centre (322, 281): within 30 of the outer edge.
        sendMouse(window.get(), QEvent::MouseMove, onPicture(*window, 492, 281), Qt::NoButton, c.buttons,
                  c.mods);
        // The pointer is on the centre's row, so its distance is 492 - 322 = 170, which becomes
        // the new outer radius.
        EXPECT_EQ(engine().settings().mask.outer, c.resizes ? 170u : 160u);
        // The position label follows the pointer in every case, whether or not the mask was
        // resized.
        EXPECT_EQ(text(1038), "<0492  0281>");
    }
}

TEST_F(WindowFixture, RightDragMovesTheCentreAndDoubleClickAnswers) {
    sendMouse(window.get(), QEvent::MouseMove, onPicture(*window, 300, 200), Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(engine().settings().mask.centreX, 300);
    EXPECT_EQ(engine().settings().mask.centreY, 200);

    sendMouse(window.get(), QEvent::MouseButtonDblClick, onPicture(*window, 100, 120), Qt::LeftButton,
              Qt::LeftButton);
    EXPECT_EQ(text(1026), "Yes!");
    EXPECT_EQ(engine().settings().mask.centreX, 100);

    // This point is in client coordinates. The picture starts at x = 12 and is 644 wide, so 700
    // lies to its right and the centre must stay at 100.
    sendMouse(window.get(), QEvent::MouseButtonDblClick, QPoint(700, 500), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(text(1026), "NO!");
    EXPECT_EQ(engine().settings().mask.centreX, 100);
}

TEST_F(WindowFixture, RightClickOpensTheMenuAndAboutAnswersInTheMessageLabel) {
    QString items;
    answerMenu({Qt::Key_Up, Qt::Key_Return}, &items);  // up from the top wraps to "About"
    sendMouse(window.get(), QEvent::MouseButtonPress, onPicture(*window, 40, 50), Qt::RightButton,
              Qt::RightButton);
    EXPECT_EQ(items, "Tracking|-|Settings|About");
    // menuPoint is relative to the picture, not the window: the click went to the window with the
    // picture's offset added, and that offset is gone again here.
    EXPECT_EQ(window->menuPoint(), QPoint(40, 50));
    EXPECT_TRUE(text(1026).startsWith("Halvex"));
    EXPECT_EQ(text(1026).count('\n'), 1);
}

TEST_F(WindowFixture, RightClickOutsideTheCanvasStoresThePointButOpensNoMenu) {
    // The picture control's bottom strip lies below the 482 canvas rows.
    sendMouse(window.get(), QEvent::MouseButtonPress, onPicture(*window, 100, 485), Qt::RightButton,
              Qt::RightButton);
    EXPECT_EQ(window->menuPoint(), QPoint(100, 485));
    EXPECT_EQ(window->activeMenu(), nullptr);
}

// The tab row, buttons, boxes and sliders are controls of their own and keep
// their right clicks: no menu, and menuPoint stays. A label is part of the
// dialog's surface (right of the picture, so it stores the point only).
TEST_F(WindowFixture, RightClickOnAControlLeavesTheMenuAlone) {
    struct Case {
        int id;
        bool dialogTakesIt;
    };
    const Case cases[] = {{1046, false}, {1015, false}, {1025, false}, {1000, false}, {1026, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        QWidget* target = window->control(c.id);
        ASSERT_NE(target, nullptr);
        const QPoint inside(8, 5);  // on the "Video" tab for 1046
        const QPoint before = window->menuPoint();
        QString shown;
        // Escape closes a menu if one opens, so a wrong result fails the check below instead of
        // blocking the test.
        answerMenu({Qt::Key_Escape}, &shown);
        // Sent to the control and not to the window, so this also tests whether Qt passes an
        // unhandled press up to the dialog.
        QTest::mousePress(target, Qt::RightButton, {}, inside);
        QTest::mouseRelease(target, Qt::RightButton, {}, inside);
        // Also keeps shown alive until the 50 ms timer has fired, as the timer writes through a
        // pointer to it.
        QTest::qWait(80);  // the menu answer has run by now
        // From control to window to picture coordinates, the form in which menuPoint is stored.
        const QPoint clicked = target->mapTo(window.get(), inside) - window->picture()->pos();
        EXPECT_EQ(window->menuPoint(), c.dialogTakesIt ? clicked : before);
        if (!c.dialogTakesIt) {
            EXPECT_EQ(shown, "");
        }
    }
}

TEST_F(WindowFixture, RightClickInTheSelectedTrackViewDoesNothing) {
    // Tracking must be on first, or the tab would fall back to 0 and the test would click in the
    // video view.
    engine().toggleTracking();
    get<QTabBar>(1046)->setCurrentIndex(2);
    sendMouse(window.get(), QEvent::MouseButtonPress, onPicture(*window, 100, 485), Qt::RightButton,
              Qt::RightButton);
    // The same click stores (100, 485) in the video view; here the point keeps its starting value.
    EXPECT_EQ(window->menuPoint(), QPoint(0, 0));
}

// The clipboard gets the picture control as shown, one pixel per pixel of
// the control, also on a display scaled by 2 (ctest runs this test a second
// time with QT_SCALE_FACTOR=2).
TEST_F(WindowFixture, SnapshotIsThePictureControlAtItsFullSize) {
    if (qgetenv("QT_SCALE_FACTOR") == "2") {
        ASSERT_EQ(window->picture()->devicePixelRatioF(), 2.0);
    }
    auto canvas = std::make_unique<Layer>();
    canvas->fill(rgbPixel(10, 20, 30));
    canvas->px[481][639] = rgbPixel(200, 100, 50);
    window->picture()->showCanvas(*canvas);
    window->runCommand(command::kTakeSnap);
    const QImage& snap = clipboard.image;
    // The control's size, larger than the 640 x 482 canvas. Pixel (639, 481) is the last of the
    // canvas, and the two checks after it look one column and one row further.
    ASSERT_EQ(snap.size(), QSize(644, 491));
    EXPECT_EQ(snap.pixel(0, 0), qRgb(10, 20, 30));
    EXPECT_EQ(snap.pixel(639, 481), qRgb(200, 100, 50));
    EXPECT_EQ(snap.pixel(640, 481), qRgb(0, 0, 0));  // the control's black strip
    EXPECT_EQ(snap.pixel(639, 482), qRgb(0, 0, 0));
}

// The dialog fake still returns its default "*.avi", which the window treats as no choice. The
// pause and step buttons start disabled, so finding them enabled shows that the click did this
// without a file.
TEST_F(WindowFixture, CancelledOpenEnablesTheButtonsAndShowsNothing) {
    const QString before = text(1026);
    QTest::mouseClick(get<QPushButton>(1015), Qt::LeftButton);
    EXPECT_EQ(dialogs.aviCalls, 1);
    EXPECT_TRUE(get<QPushButton>(1021)->isEnabled());
    EXPECT_TRUE(get<QPushButton>(1018)->isEnabled());
    EXPECT_FALSE(window->timerActive(kFileTimer));
    EXPECT_EQ(text(1026), before);
}

TEST_F(WindowFixture, AFileOf4096ColumnsEndsTheProcessWithStatus11) {
    const std::string path = ::testing::TempDir() + "/window-wide.avi";
    ASSERT_TRUE(writeTooWideClip(path));
    dialogs.aviPath = QString::fromStdString(path);
    QTest::mouseClick(get<QPushButton>(1015), Qt::LeftButton);
    // The fake exit returns to the window, so the handler runs on after asking for status 11 and
    // must still leave the file timer off.
    EXPECT_EQ(exits, std::vector<int>{11});
    EXPECT_FALSE(window->timerActive(kFileTimer));
}

// Since the fake exit leaves the window alive, the button and the close can be tested one after
// the other; each adds its own 0.
TEST_F(WindowFixture, ExitAndCloseEndTheProcessWithStatusZero) {
    QTest::mouseClick(get<QPushButton>(1), Qt::LeftButton);
    window->close();
    EXPECT_EQ(exits, (std::vector<int>{0, 0}));
}

TEST_F(WindowFixture, EscapeEndsTheModalRunUnlessAClientHoldsTheWindow) {
    window->show();
    window->setAutomationAttached(true);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(window->isHidden());
    EXPECT_EQ(window->result(), 0);

    window->setAutomationAttached(false);
    // The first Escape hid the window, so it has to be shown again for the next isHidden check to
    // mean anything.
    window->show();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(window->isHidden());
    EXPECT_EQ(window->result(), int(QDialog::Rejected));
    // Escape only ends the dialog in both cases; no process exit is requested.
    EXPECT_TRUE(exits.empty());
}

// The chooser answers NO_CAMERA unless told otherwise. The click ticks the box, and the window
// must take the tick back.
TEST_F(WindowFixture, CancelledCameraChooserLeavesCameraModeOff) {
    QTest::mouseClick(get<QCheckBox>(1014), Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_EQ(chooser.runs, 1);
    EXPECT_FALSE(checked(1014));
    EXPECT_FALSE(engine().playback().cameraMode);
    EXPECT_FALSE(window->timerActive(kCameraTimer));
}

TEST_F(WindowFixture, CameraModeRunsTheWindowOnLiveFramesWithTracking) {
    // Grey 200 with a dark 9 x 9 spot 60 px right of the mask centre.
    std::vector<uint8_t> picture(640 * 480, 200);
    // Columns 378 to 386 have their middle at 382, which is 322 + 60.
    for (int r = 197; r <= 205; ++r)
        for (int c = 378; c <= 386; ++c) picture[r * 640 + c] = 100;
    for (int i = 0; i < 40; ++i) camera.pictures.push_back(picture);
    // Any answer but NO_CAMERA makes the chooser open that device, here number 0.
    chooser.answer = 0;

    // Tracking goes on before the camera, so it is already active for the first live frame.
    QTest::mouseClick(get<QCheckBox>(1025), Qt::LeftButton, {}, QPoint(6, 6));  // TRACK
    QTest::mouseClick(get<QCheckBox>(1014), Qt::LeftButton, {}, QPoint(6, 6));  // camera
    EXPECT_TRUE(checked(1014));
    EXPECT_TRUE(get<QPushButton>(1015)->isHidden());
    EXPECT_TRUE(window->timerActive(kCameraTimer));
    // 40 pictures were queued, so fewer than 30 left means at least 11 were taken. Waiting on the
    // count and not on a fixed time keeps slow machines from failing.
    QTRY_VERIFY_WITH_TIMEOUT(camera.pictures.size() < 30, 10000);
    EXPECT_TRUE(text(1028).contains(" @ "));
    EXPECT_EQ(text(1050), "01");
    EXPECT_GT(engine().table().currentSlot, 1u);

    QTest::mouseClick(get<QCheckBox>(1014), Qt::LeftButton, {}, QPoint(6, 6));  // off
    EXPECT_FALSE(window->timerActive(kCameraTimer));
    // Leaving camera mode must release the device exactly once and bring back the open button that
    // the mode had hidden.
    EXPECT_EQ(camera.releases, 1);
    EXPECT_FALSE(get<QPushButton>(1015)->isHidden());
}

}  // namespace halvex::test
