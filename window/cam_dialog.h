#pragma once
// The camera chooser: lists the video-capture devices by name, and on OK
// opens the chosen one through the camera source.
#include <vector>

#include <QDialog>

#include "video/camera_source.h"

class QListWidget;
class QPushButton;
class QShowEvent;

namespace halvex {

class CCamDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int kMaxListedCameras = 10;

    CCamDialog(DeviceLister& lister, CameraSource& capture, QWidget* parent = nullptr);

    // List position of the chosen device, or NO_CAMERA (cancelled, or no
    // device listed). Read it after the dialog has closed.
    int cameraIndex() const { return cameraIndex_; }
    // The device at cameraIndex(); nullptr when it is NO_CAMERA.
    const CameraDevice* chosenDevice() const;
    // True when OK asked the camera source to open a device and it did not
    // open.
    bool openFailed() const { return openFailed_; }

    // OK and Enter: open the chosen device's number, then close.
    void accept() override;
    // Cancel, Escape and the close box: no camera, nothing opened.
    void reject() override;

protected:
    // Each showing lists the devices afresh and selects the last one.
    void showEvent(QShowEvent* event) override;

private:
    void listDevices();
    void selectionChanged(int row);

    DeviceLister& lister_;
    CameraSource& capture_;
    int cameraIndex_ = NO_CAMERA;
    bool openFailed_ = false;
    // Position i of the list shows devices_[i]; its number is what opens.
    std::vector<CameraDevice> devices_;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QListWidget* cameraList_ = nullptr;
};

}  // namespace halvex
