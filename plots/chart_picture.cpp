/*
 * Gives charts and axes their fonts and titles, lays a chart out at a pixel size, paints it into
 * an image and saves that as a PNG. Styling comes first, because titles and labels take room from
 * the plot area. The renderer lays the chart out itself, but a caller may also do so alone, to
 * measure the plot area before it settles on a size.
 */
#include "plots/chart_picture.h"

#include <QAbstractAxis>
#include <QChart>
#include <QFont>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QPainter>

namespace halvex {

void styleChart(QChart& chart, const QString& title) {
    QFont font = chart.titleFont();
    font.setPointSize(15);
    font.setBold(true);
    chart.setTitleFont(font);
    chart.setTitle(title);
    chart.setAnimationOptions(QChart::NoAnimation);
    chart.setBackgroundRoundness(0);
    QFont legend = chart.legend()->font();
    legend.setPointSize(11);
    chart.legend()->setFont(legend);
}

void styleAxis(QAbstractAxis& axis, const QString& title) {
    QFont font = axis.titleFont();
    font.setPointSize(12);
    font.setBold(false);
    axis.setTitleFont(font);
    axis.setTitleText(title);
    QFont labels = axis.labelsFont();
    labels.setPointSize(11);
    axis.setLabelsFont(labels);
}

QRectF layOut(QChart& chart, int width, int height) {
    chart.resize(width, height);
    // A resize alone leaves the layout to a later event. Activating it now makes the plot area
    // returned below match the new size.
    if (chart.layout() != nullptr) chart.layout()->activate();
    return chart.plotArea();
}

QImage renderChart(QChart& chart, int width, int height,
                   const std::function<void(QPainter&, const QRectF& plotArea)>& underlay) {
    QGraphicsScene scene;
    scene.addItem(&chart);
    const QRectF area = layOut(chart, width, height);
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underlay) underlay(painter, area);
        // Equal source and target rectangles map one scene unit to one pixel, so what the underlay
        // painted in `area` lines up with the axes.
        scene.render(&painter, QRectF(0, 0, width, height), QRectF(0, 0, width, height));
    }
    // The chart belongs to the caller, not to the scene that goes now.
    scene.removeItem(&chart);
    return image;
}

Status savePng(const QImage& image, const QString& path) {
    if (!image.save(path, "PNG")) return Status::failure("could not write " + path.toStdString());
    return {};
}

}  // namespace halvex
