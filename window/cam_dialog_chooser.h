#pragma once
// The camera chooser of the real window: the camera dialog, shown modally.
#include "window/cam_dialog.h"
#include "window/window_services.h"

namespace halvex {

class CamDialogChooser : public CameraChooser {
public:
    CamDialogChooser(DeviceLister& lister, CameraSource& camera) : dialog_(lister, camera) {}
    int run(QWidget*) override {
        dialog_.exec();
        return dialog_.cameraIndex();
    }

private:
    CCamDialog dialog_;  // has no parent window, like the original chooser
};

}  // namespace halvex
