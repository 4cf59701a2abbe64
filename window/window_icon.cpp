/*
 * Paints the icon as vector shapes on a 64 by 64 grid and repeats the drawing for each size the
 * icon offers, so small sizes are not shrunk from a large bitmap.
 */
#include "window/window_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace halvex {

QImage drawWindowIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size / 64.0;
    // All coordinates below are in grid units: at size 16 the scale is 0.25, so the pen of width 2
    // comes out half a pixel wide.
    p.scale(s, s);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(24, 28, 36));
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(128, 128, 128), 2));
    p.drawEllipse(QPointF(32, 32), 26, 26);
    p.drawEllipse(QPointF(32, 32), 7, 7);
    const QColor trails[3] = {QColor(0, 255, 0), QColor(255, 153, 53), QColor(51, 153, 255)};
    const QPointF paths[3][4] = {{{12, 40}, {18, 34}, {24, 30}, {30, 20}},
                                 {{46, 52}, {44, 45}, {47, 39}, {52, 33}},
                                 {{22, 12}, {30, 13}, {37, 12}, {44, 16}}};
    for (int t = 0; t < 3; ++t) {
        p.setPen(Qt::NoPen);
        p.setBrush(trails[t]);
        for (int i = 0; i < 4; ++i) {
            // The last point of each trail is drawn larger, as its head.
            const double r = i == 3 ? 3.6 : 2.2;
            p.drawEllipse(paths[t][i], r, r);
        }
    }
    return image;
}

// QPixmap needs a running QGuiApplication, so call this only after the application object exists.
QIcon makeWindowIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(QPixmap::fromImage(drawWindowIcon(size)));
    return icon;
}

}  // namespace halvex
