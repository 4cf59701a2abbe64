#include "window/cam_dialog.h"

#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QString>

#include "window/dialog_units.h"

namespace halvex {
namespace {

void placeInDialogUnits(QWidget* widget, int x, int y, int width, int height) {
    const PixelRect r = dluRectToPixels(x, y, width, height);
    widget->setGeometry(r.x, r.y, r.width, r.height);
}

}  // namespace

CCamDialog::CCamDialog(DeviceLister& lister, CameraSource& capture, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      lister_(lister),
      capture_(capture) {
    setWindowTitle(QStringLiteral("Dialog"));
    setModal(true);
    setFixedSize(dluToPixelsX(231), dluToPixelsY(79));

    // Created in the order of the tab chain: OK, Cancel, the list.
    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    okButton_->setObjectName(QStringLiteral("1"));
    okButton_->setDefault(true);
    placeInDialogUnits(okButton_, 165, 15, 50, 14);

    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton_->setObjectName(QStringLiteral("2"));
    placeInDialogUnits(cancelButton_, 165, 40, 50, 14);

    cameraList_ = new QListWidget(this);
    cameraList_->setObjectName(QStringLiteral("1054"));
    cameraList_->setSelectionMode(QAbstractItemView::SingleSelection);
    cameraList_->setSortingEnabled(false);
    cameraList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cameraList_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    placeInDialogUnits(cameraList_, 17, 15, 140, 41);

    connect(okButton_, &QPushButton::clicked, this, &CCamDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &CCamDialog::reject);
    connect(cameraList_, &QListWidget::currentRowChanged, this, &CCamDialog::selectionChanged);
}

const CameraDevice* CCamDialog::chosenDevice() const {
    if (cameraIndex_ < 0 || cameraIndex_ >= static_cast<int>(devices_.size())) return nullptr;
    return &devices_[static_cast<size_t>(cameraIndex_)];
}

void CCamDialog::showEvent(QShowEvent* event) {
    // A window restored by the window system also gets a show event; only
    // a showing by the program is a new run of the chooser.
    if (!event->spontaneous()) listDevices();
    QDialog::showEvent(event);
}

void CCamDialog::listDevices() {
    cameraIndex_ = NO_CAMERA;
    openFailed_ = false;
    cameraList_->clear();
    devices_ = lister_.enumerateDevices(kMaxListedCameras);
    if (devices_.size() > static_cast<size_t>(kMaxListedCameras)) devices_.resize(kMaxListedCameras);
    for (int i = 0; i < static_cast<int>(devices_.size()); ++i) {
        cameraList_->insertItem(i, QString::fromStdString(devices_[static_cast<size_t>(i)].name));
        // Each inserted device becomes the choice, so the last one listed
        // is selected when the dialog appears.
        cameraList_->setCurrentRow(i);
        cameraIndex_ = i;
    }
}

void CCamDialog::selectionChanged(int row) {
    // clear() reports row -1 while the list is emptied for a new showing.
    cameraIndex_ = row >= 0 && row < static_cast<int>(devices_.size()) ? row : NO_CAMERA;
}

void CCamDialog::accept() {
    openFailed_ = false;
    if (const CameraDevice* device = chosenDevice()) {
        openFailed_ = !capture_.createCapture(device->number);
    }
    QDialog::accept();
}

void CCamDialog::reject() {
    cameraIndex_ = NO_CAMERA;
    QDialog::reject();
}

}  // namespace halvex
