/*
 * Drives the camera dialog with simulated clicks and keys while it runs modally, using a fake
 * device list and a fake camera instead of hardware. A test sets up the fakes, then calls run(),
 * which performs the given action once the dialog is showing and returns the dialog's result.
 * Afterwards the test compares the chosen position with the device numbers the camera was asked to
 * open. Position and number differ for every fake device, so mixing them up fails. Controls are
 * looked up by object name: "1" is OK, "2" is Cancel and "1054" is the list.
 */
#include "window/cam_dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "window/dialog_units.h"

namespace halvex {
namespace {

// Devices numbered 2i + 1, so a position opened as a number shows up.
class FakeLister final : public DeviceLister {
public:
    int count = 0;
    // Stays at -1 until the dialog asks for devices, then holds the limit it passed.
    int askedMax = -1;
    std::vector<CameraDevice> enumerateDevices(int maxDevices) override {
        askedMax = maxDevices;
        std::vector<CameraDevice> devices;  // ignores the limit on purpose
        for (int i = 0; i < count; ++i) devices.push_back({"Camera " + std::to_string(i), 2 * i + 1});
        return devices;
    }
};

// Records each number it is asked to open, including attempts that fail, so a test can tell "not
// tried" from "tried and refused".
class FakeCamera final : public CameraSource {
public:
    bool opens = true;
    std::vector<int> opened;
    bool createCapture(int number) override {
        opened.push_back(number);
        open_ = opens;
        return opens;
    }
    const uint8_t* grabFrame() override { return nullptr; }
    void releaseCapture() override { open_ = false; }
    bool isOpen() const override { return open_; }

private:
    bool open_ = false;
};

// Differs from QDialog's Rejected (0) and Accepted (1), so a timed-out dialog cannot pass for
// either.
constexpr int kStillOpen = 99;

class CamDialogTest : public ::testing::Test {
protected:
    // Runs before any fixture object exists, which matters because the dialog is a member and a
    // widget needs a QApplication before it is built.
    static void SetUpTestSuite() {
        if (!QApplication::instance()) {
            // QApplication keeps referring to argc and argv after its constructor returns, so they
            // are static.
            static int argc = 1;
            static char name[] = "cam_dialog_test";
            static char* argv[] = {name, nullptr};
            app_ = new QApplication(argc, argv);  // lives until the process ends
        }
    }

    // Runs the dialog modally; `act` runs once it is up. A dialog still open
    // a few seconds later is closed with kStillOpen so the test fails, not hangs.
    int run(const std::function<void()>& act) {
        // A zero timer fires only once an event loop runs, here the one inside exec(), so the
        // action finds the dialog already up.
        QTimer::singleShot(0, &dialog, [this, act] {
            EXPECT_TRUE(dialog.isVisible());
            act();
        });
        QTimer::singleShot(5000, &dialog, [this] {
            if (dialog.isVisible()) dialog.done(kStillOpen);
        });
        return dialog.exec();
    }

    QListWidget* list() { return dialog.findChild<QListWidget*>("1054"); }
    QPushButton* button(const char* id) { return dialog.findChild<QPushButton*>(id); }
    QStringList items() {
        QStringList names;
        for (int i = 0; i < list()->count(); ++i) names << list()->item(i)->text();
        return names;
    }
    void clickRow(int row) {
        // Item rectangles are in viewport coordinates, so the click goes to the viewport and not
        // to the list widget itself.
        const QRect rect = list()->visualItemRect(list()->item(row));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rect.center());
    }

    static inline QApplication* app_ = nullptr;
    FakeLister lister;
    FakeCamera camera;
    // Declared after the fakes because it is built on them: members are constructed in this order
    // and destroyed in reverse.
    CCamDialog dialog{lister, camera};
};

// On showing: devices listed in order, the last one selected and chosen; OK
// opens the chosen position's device number.
TEST_F(CamDialogTest, ListsDevicesSelectsTheLastAndOkOpensItsNumber) {
    struct Case {
        int devices;
        int listed;
        int chosen;
    };
    // With 12 devices only the first 10 are listed although the lister returns them all, so the
    // dialog applies the limit itself. Position 9 is then chosen, which is device number 2 x 9 + 1
    // = 19.
    for (const Case c : {Case{0, 0, NO_CAMERA}, Case{2, 2, 1}, Case{12, 10, 9}}) {
        SCOPED_TRACE(c.devices);
        lister.count = c.devices;
        // The camera is shared by all cases, so numbers from the previous one must go.
        camera.opened.clear();
        QStringList shown;
        // Neither a real row nor -1, the value for no current row, so a missed assignment shows
        // up.
        int selectedRow = -2;
        int indexWhileShown = 0;
        const int result = run([&] {
            shown = items();
            selectedRow = list()->currentRow();
            indexWhileShown = dialog.cameraIndex();
            QTest::mouseClick(button("1"), Qt::LeftButton);
        });
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_EQ(lister.askedMax, 10);
        // Must hold before the loop below indexes the names.
        ASSERT_EQ(shown.size(), c.listed);
        for (int i = 0; i < c.listed; ++i) EXPECT_EQ(shown[i], QString("Camera %1").arg(i));
        EXPECT_EQ(selectedRow, c.chosen == NO_CAMERA ? -1 : c.chosen);
        EXPECT_EQ(indexWhileShown, c.chosen);
        EXPECT_EQ(dialog.cameraIndex(), c.chosen);
        if (c.chosen == NO_CAMERA) {
            // With nothing to choose, OK still accepts the dialog but does not touch the camera.
            EXPECT_TRUE(camera.opened.empty());
            EXPECT_EQ(dialog.chosenDevice(), nullptr);
        } else {
            EXPECT_EQ(camera.opened, std::vector<int>{2 * c.chosen + 1});
            ASSERT_NE(dialog.chosenDevice(), nullptr);
            EXPECT_EQ(dialog.chosenDevice()->number, 2 * c.chosen + 1);
        }
        EXPECT_FALSE(dialog.openFailed());
    }
}

TEST_F(CamDialogTest, ChoosingTheFirstBeforeOkOpensItsNumber) {
    lister.count = 2;
    run([&] {
        clickRow(0);
        EXPECT_EQ(dialog.cameraIndex(), 0);
        QTest::mouseClick(button("1"), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.cameraIndex(), 0);
    EXPECT_EQ(camera.opened, std::vector<int>{1});
}

// Enter in the list reaches the default button.
TEST_F(CamDialogTest, EnterActsAsOk) {
    lister.count = 3;
    const int result = run([&] {
        list()->setFocus();
        QTest::keyClick(list(), Qt::Key_Return);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(dialog.cameraIndex(), 2);
    // The last of three devices is at position 2 and has number 5.
    EXPECT_EQ(camera.opened, std::vector<int>{5});
}

// Cancel, Escape and the close box, after a device was chosen: no camera.
TEST_F(CamDialogTest, EveryWayOfCancellingChoosesNoCameraAndOpensNothing) {
    struct Way {
        const char* name;
        std::function<void()> cancel;
    };
    const Way ways[] = {
        {"Cancel", [this] { QTest::mouseClick(button("2"), Qt::LeftButton); }},
        {"Escape",
         [this] {
             list()->setFocus();
             QTest::keyClick(list(), Qt::Key_Escape);
         }},
        {"close box", [this] { dialog.close(); }},
    };
    lister.count = 2;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const int result = run([&] {
            clickRow(0);
            // A failed ASSERT leaves only this lambda, so the cancelling step is skipped and the
            // timer in run() ends the showing.
            ASSERT_EQ(dialog.cameraIndex(), 0);
            way.cancel();
        });
        EXPECT_EQ(result, QDialog::Rejected);
        // Position 0 had been chosen, so this shows that cancelling discards the choice.
        EXPECT_EQ(dialog.cameraIndex(), NO_CAMERA);
        EXPECT_EQ(dialog.chosenDevice(), nullptr);
        EXPECT_TRUE(camera.opened.empty());
    }
}

TEST_F(CamDialogTest, NoDevicesCancelLeavesNoCamera) {
    lister.count = 0;
    EXPECT_EQ(run([&] { QTest::mouseClick(button("2"), Qt::LeftButton); }), QDialog::Rejected);
    EXPECT_EQ(dialog.cameraIndex(), NO_CAMERA);
    EXPECT_TRUE(camera.opened.empty());
}

// A chosen device that does not open: the choice stands, the failure is told.
TEST_F(CamDialogTest, OpenFailureIsReported) {
    lister.count = 2;
    camera.opens = false;
    run([&] { QTest::mouseClick(button("1"), Qt::LeftButton); });
    // Position 1 stays chosen although opening its number, 3, failed; openFailed() is what tells
    // this apart from success.
    EXPECT_EQ(dialog.cameraIndex(), 1);
    EXPECT_TRUE(dialog.openFailed());
    ASSERT_NE(dialog.chosenDevice(), nullptr);
    EXPECT_EQ(dialog.chosenDevice()->name, "Camera 1");
    EXPECT_EQ(camera.opened, std::vector<int>{3});
}

// Each showing lists afresh and forgets the previous choice.
TEST_F(CamDialogTest, EachShowingStartsAfresh) {
    lister.count = 3;
    run([&] {
        clickRow(0);
        QTest::mouseClick(button("1"), Qt::LeftButton);
    });
    ASSERT_EQ(dialog.cameraIndex(), 0);

    // With no devices the second showing has nothing to select, so a choice kept from the first
    // would still read 0.
    lister.count = 0;
    camera.opened.clear();
    int listed = -1;
    run([&] {
        listed = list()->count();
        QTest::mouseClick(button("1"), Qt::LeftButton);
    });
    EXPECT_EQ(listed, 0);
    EXPECT_EQ(dialog.cameraIndex(), NO_CAMERA);
    EXPECT_TRUE(camera.opened.empty());
}

// The controls at their dialog-unit places, the window's title and size.
TEST_F(CamDialogTest, LayoutInDialogUnits) {
    struct Control {
        QWidget* widget;
        int x, y, w, h;
    };
    // The dialog is not shown in this test, so the layout must already be complete after
    // construction. Positions go through the dialog-unit conversion, while the window size below
    // is in plain pixels.
    const Control controls[] = {
        {button("1"), 165, 15, 50, 14},
        {button("2"), 165, 40, 50, 14},
        {list(), 17, 15, 140, 41},
    };
    for (const Control& c : controls) {
        ASSERT_NE(c.widget, nullptr);
        SCOPED_TRACE(c.widget->objectName().toStdString());
        EXPECT_EQ(c.widget->geometry(),
                  QRect(dluToPixelsX(c.x), dluToPixelsY(c.y), dluToPixelsX(c.w), dluToPixelsY(c.h)));
    }
    EXPECT_EQ(button("1")->text(), "OK");
    EXPECT_TRUE(button("1")->isDefault());
    EXPECT_EQ(button("2")->text(), "Cancel");
    EXPECT_EQ(dialog.windowTitle(), "Dialog");
    EXPECT_EQ(dialog.size(), QSize(347, 128));
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(list()->selectionMode(), QAbstractItemView::SingleSelection);
}

}  // namespace
}  // namespace halvex
