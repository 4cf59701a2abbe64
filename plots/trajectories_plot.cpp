#include <QBrush>
#include <QChart>
#include <QColor>
#include <QLineSeries>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "plots/chart_picture.h"
#include "plots/first_frame.h"
#include "plots/plot_units.h"
#include "plots/run_plots.h"

namespace halvex {

namespace {

constexpr int kWidth = 1100;

// Distinct colours for neighbouring track numbers: hues a golden angle apart.
QColor trackColour(size_t index) {
    const double hue = std::fmod(double(index) * 0.618033988749895, 1.0);
    return QColor::fromHsvF(float(hue), 0.85f, 1.0f);
}

// Ticks on whole pixels at a round step: about six over the span.
void roundTicks(QValueAxis& axis, double span) {
    double step = 1;
    for (double unit = 1; unit * 10 <= span * 10; unit *= 10)
        for (double m : {1.0, 2.0, 5.0})
            if (span / (unit * m) >= 4) step = unit * m;
    axis.setTickType(QValueAxis::TicksDynamic);
    axis.setTickAnchor(0);
    axis.setTickInterval(step);
}

}  // namespace

Status drawTrajectories(const PlotRequest& request, const std::string& path) {
    cv::Mat frame;
    const bool haveFrame = readFirstFrame(request.video, frame).ok();

    // The picture spans pixel edges: pixel (c, r) is centred on (c, r).
    double right = haveFrame ? frame.cols - 0.5 : 0.5, bottom = haveFrame ? frame.rows - 0.5 : 0.5;
    for (const Track& t : request.store->tracks)
        for (const TrackPoint& p : t.points) {
            right = std::max(right, p.x + 0.5);
            bottom = std::max(bottom, p.y + 0.5);
        }

    // The chart gives the axes, title and frame; the tracks are painted
    // under it straight onto the plot area (thousands of line series would
    // cost Qt Charts minutes).
    QChart chart;
    size_t drawn = 0;
    for (const Track& t : request.store->tracks) drawn += t.points.size() >= 2;
    // An empty series holds the axes.
    auto* frameSeries = new QLineSeries;
    chart.addSeries(frameSeries);
    auto* x = new QValueAxis;
    auto* y = new QValueAxis;
    x->setRange(-0.5, right);
    y->setRange(-0.5, bottom);
    y->setReverse(true);  // rows count down from the top of the picture
    x->setLabelFormat("%d");
    y->setLabelFormat("%d");
    roundTicks(*x, right);
    roundTicks(*y, bottom);
    x->setGridLineVisible(false);
    y->setGridLineVisible(false);
    chart.addAxis(x, Qt::AlignBottom);
    chart.addAxis(y, Qt::AlignLeft);
    for (auto* s : chart.series()) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
    styleAxis(*x, "x (px)");
    styleAxis(*y, "y (px, from the top)");
    chart.legend()->hide();
    chart.setBackgroundVisible(false);
    chart.setPlotAreaBackgroundVisible(false);  // it would cover the tracks
    styleChart(chart, QString(haveFrame ? "Trajectories: %1 tracks over the first frame of %2"
                                        : "Trajectories: %1 tracks of %2 (its first frame cannot be read)")
                          .arg(drawn)
                          .arg(videoName(request.video)));

    // A height that gives the plot area the picture's proportions.
    const double aspect = (bottom + 0.5) / (right + 0.5);
    int height = int(kWidth * aspect);
    for (int pass = 0; pass < 2; ++pass) {
        const QRectF area = layOut(chart, kWidth, height);
        height += int(std::lround(area.width() * aspect - area.height()));
        height = std::clamp(height, 300, 4000);
    }
    QImage picture;
    if (haveFrame)
        picture = QImage(frame.data, frame.cols, frame.rows, int(frame.step), QImage::Format_Grayscale8);
    const double spanX = right + 0.5, spanY = bottom + 0.5;
    const QImage image = renderChart(chart, kWidth, height, [&](QPainter& painter, const QRectF& area) {
        if (!picture.isNull()) {
            // The frame covers its own pixels of the axes' range.
            const QRectF target(area.left(), area.top(), area.width() * frame.cols / spanX,
                                area.height() * frame.rows / spanY);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, picture);
        }
        painter.save();
        painter.setClipRect(area);
        const double sx = area.width() / spanX, sy = area.height() / spanY;
        QPolygonF line;
        size_t index = 0;
        for (const Track& t : request.store->tracks) {
            if (t.points.size() < 2) continue;
            line.clear();
            for (const TrackPoint& p : t.points)
                line.append(QPointF(area.left() + (p.x + 0.5) * sx, area.top() + (p.y + 0.5) * sy));
            // A cosmetic pen of 1.5 px keeps the raster engine's fast path.
            QPen pen(trackColour(index++));
            pen.setCosmetic(true);
            pen.setWidthF(1.5);
            painter.setPen(pen);
            painter.drawPolyline(line);
        }
        painter.restore();
    });
    return savePng(image, QString::fromStdString(path));
}

}  // namespace halvex
