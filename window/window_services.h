#pragma once
// Platform services the window needs, behind small interfaces so that tests
// drive the real window with fakes.
#include <QImage>
#include <QString>

class QWidget;

namespace halvex {

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // The open dialog for videos and TIFF stacks; "*.avi" when cancelled.
    virtual QString chooseAviFile(QWidget* parent) = 0;
    // The "Export" save dialog; an empty text when cancelled.
    virtual QString chooseLogPath(QWidget* parent, const QString& current) = 0;
};

class CameraChooser {
public:
    virtual ~CameraChooser() = default;
    // Runs the chooser modally; it opens the chosen device itself. Returns
    // the chosen list position or NO_CAMERA.
    virtual int run(QWidget* parent) = 0;
};

class ClipboardSink {
public:
    virtual ~ClipboardSink() = default;
    virtual void setImage(const QImage& image) = 0;
};

}  // namespace halvex
