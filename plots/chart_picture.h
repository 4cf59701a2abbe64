#pragma once
// Charts as PNG files: one look for every chart (sizes of titles, labels and
// lines readable on a projected slide), and the rendering into a picture.
#include <QImage>
#include <QRectF>
#include <QString>
#include <functional>

#include "base/status.h"

QT_BEGIN_NAMESPACE
class QChart;
class QAbstractAxis;
QT_END_NAMESPACE

namespace halvex {

void styleChart(QChart& chart, const QString& title);
void styleAxis(QAbstractAxis& axis, const QString& title);

// Lays the chart out at `width` x `height` px and renders it over a white
// picture; `underlay` (if any) paints first, given the plot area.
QImage renderChart(QChart& chart, int width, int height,
                   const std::function<void(QPainter&, const QRectF& plotArea)>& underlay = {});

// The plot area once the chart is laid out at that size.
QRectF layOut(QChart& chart, int width, int height);

Status savePng(const QImage& image, const QString& path);

}  // namespace halvex
