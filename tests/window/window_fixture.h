/*
 * Replaces the clock, file dialogs, clipboard, camera and process exit with objects a test can set
 * beforehand and read afterwards. SetUp hands their addresses to the window and then starts it, so
 * each test begins with a started window and may still change the answers of the fakes. Controls
 * are reached by numeric id, and an exit request is recorded instead of ending the test program.
 */
#pragma once
// The real main window built offscreen with fake platform services.
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/fake_camera.h"
#include "window/chalvex_dlg.h"

namespace halvex::test {

class FixedClock : public Clock {
public:
    // The start-up test reads this back in the log name as 2010-08-01-09-07-05.
    TickTime time{2010, 8, 0, 1, 9, 7, 5, 42};
    TickTime now() override { return time; }
};

class FakeDialogs : public FileDialogs {
public:
    QString aviPath = "*.avi";
    QString logPath;  // empty = cancelled
    int aviCalls = 0;
    QString chooseAviFile(QWidget*) override {
        ++aviCalls;
        return aviPath;
    }
    QString chooseLogPath(QWidget*, const QString&) override { return logPath; }
};

class FakeClipboard : public ClipboardSink {
public:
    QImage image;
    void setImage(const QImage& i) override { image = i; }
};

// Like the camera dialog: opens the chosen device itself.
class FakeChooser : public CameraChooser {
public:
    int answer = NO_CAMERA;
    int runs = 0;
    CameraSource* camera = nullptr;
    int run(QWidget*) override {
        ++runs;
        // The device is opened before the answer is returned, so the window finds it already
        // capturing. A cancelled answer touches no camera.
        if (answer != NO_CAMERA && camera) camera->createCapture(answer);
        return answer;
    }
};

inline std::string documentsFolder() {
    // Callers append "/" and a name, so trailing slashes go; a lone "/" is kept.
    std::string folder = ::testing::TempDir();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

struct WindowFixture : ::testing::Test {
    FixedClock clock;
    FakeDialogs dialogs;
    FakeClipboard clipboard;
    FakeChooser chooser;
    FakeCamera camera;
    std::vector<int> exits;
    // Declared last and so destroyed first, while the fakes it points to still exist.
    std::unique_ptr<CHalvexDlg> window;

    void SetUp() override {
        WindowServices services;
        services.clock = &clock;
        services.dialogs = &dialogs;
        services.clipboard = &clipboard;
        services.cameraChooser = &chooser;
        services.camera = &camera;
        chooser.camera = &camera;
        services.documentsFolder = documentsFolder();
        services.combosPath = "/nonexistent/combos.dat";
        services.endProcess = [this](int status) { exits.push_back(status); };
        window = std::make_unique<CHalvexDlg>(services);
        window->startWindow();
    }

    template <class T>
    T* get(int id) {
        // Yields null when the control is of another type, so text() needs the id of a QLabel and
        // checked() that of a QCheckBox.
        return qobject_cast<T*>(window->control(id));
    }
    QString text(int id) { return get<QLabel>(id)->text(); }
    bool checked(int id) { return get<QCheckBox>(id)->isChecked(); }
    Engine& engine() { return window->engine(); }
};

}  // namespace halvex::test
