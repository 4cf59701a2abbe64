/*
 * Copies each canvas into an image of the widget's own and paints from that copy, so a repaint
 * needs no canvas. Until the first showCanvas() the widget is plain black.
 */
#include "window/picture_widget.h"

#include <QPainter>

namespace halvex {

PictureWidget::PictureWidget(QWidget* parent)
    : QWidget(parent), image_(kImageWidth, kImageHeight, QImage::Format_RGB32) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt then skips clearing the background, so paintEvent() must cover the whole rectangle
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    image_.fill(Qt::black);
}

void PictureWidget::showCanvas(const Layer& canvas) {
    // The layers keep a zero fourth byte; the screen wants it opaque.
    for (int row = 0; row < kImageHeight; ++row) {
        auto* out = reinterpret_cast<uint32_t*>(image_.scanLine(row));
        const Pixel* in = canvas.px[row];
        // For example, 0x00102030 becomes 0xFF102030.
        for (int x = 0; x < kImageWidth; ++x) out[x] = in[x] | 0xFF000000u;
    }
    hasImage_ = true;
    update(QRect(0, 0, kImageWidth, kImageHeight));
}

void PictureWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (hasImage_) painter.drawImage(0, 0, image_);
}

}  // namespace halvex
