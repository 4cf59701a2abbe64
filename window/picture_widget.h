#pragma once
// The picture control: a black rectangle showing the canvas 1:1 at its
// top-left corner. Mouse input passes through to the main window.
#include <QImage>
#include <QWidget>

#include "display/layer.h"

namespace halvex {

class PictureWidget : public QWidget {
public:
    explicit PictureWidget(QWidget* parent);
    void showCanvas(const Layer& canvas);
    const QImage& shownImage() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    bool hasImage_ = false;
};

}  // namespace halvex
