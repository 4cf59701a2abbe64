/*
 * Draws the mean track speeds as a histogram, built as a stepped outline that an area series
 * fills. The number of speeds sets the bin count and the fastest sets the bin width; the counts
 * then give both the outline and the height of the y axis. With no speeds the picture is still
 * written, with one empty bin and a title that says so.
 */
#include <QAreaSeries>
#include <QChart>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "plots/chart_picture.h"
#include "plots/plot_units.h"
#include "plots/run_plots.h"

namespace halvex {

Status drawSpeeds(const PlotRequest& request, const std::string& path) {
    const std::vector<double>& speeds = request.speeds;
    const QString unit = lengthUnit(request.pixelSize);
    // About the square root of the count of bins, from 0 to the fastest.
    const size_t bins = std::clamp<size_t>(size_t(std::ceil(std::sqrt(double(speeds.size())))), 1, 60);
    // The tiny lower bound keeps the bin width above zero when all speeds are 0, since the
    // counting below divides by it.
    const double top = speeds.empty() ? 1.0 : std::max(*std::max_element(speeds.begin(), speeds.end()), 1e-9);
    const double width = top / double(bins);
    std::vector<int> counts(bins, 0);
    // The fastest speed falls just past the last bin and is pulled back into it. Speeds 1, 2, 3
    // and 4 give 2 bins of width 2; 4 / 2 = 2 becomes index 1, and the counts are 1 and 3.
    for (double v : speeds) counts[std::min(bins - 1, size_t(std::max(0.0, v) / width))]++;

    // The area series draws from this line but never deletes it; made before
    // the chart so that it outlives the series that reads it.
    const auto upper = std::make_unique<QLineSeries>();
    QChart chart;
    upper->append(0, 0);
    // Two points per bin make a flat top, and the shared x of neighbours makes the vertical step.
    // Counts 1 and 3 at width 2 run (0,0), (0,1), (2,1), (2,3), (4,3), (4,0).
    for (size_t i = 0; i < bins; ++i) {
        upper->append(double(i) * width, counts[i]);
        upper->append(double(i + 1) * width, counts[i]);
    }
    upper->append(top, 0);
    auto* bars = new QAreaSeries(upper.get());
    bars->setColor(QColor(31, 119, 180, 170));
    QPen pen(QColor(20, 70, 120));
    pen.setWidthF(1.5);
    bars->setPen(pen);
    chart.addSeries(bars);

    auto* x = new QValueAxis;
    auto* y = new QValueAxis;
    x->setRange(0, top);
    // At least 1, so that the y axis keeps a height when no track was counted.
    const int highest = counts.empty() ? 1 : std::max(1, *std::max_element(counts.begin(), counts.end()));
    y->setRange(0, highest * 1.1);
    y->setLabelFormat("%d");
    x->setLabelFormat("%.3g");
    // Rounds the ranges set above to even tick values, so it has to follow them.
    x->applyNiceNumbers();
    y->applyNiceNumbers();
    chart.addAxis(x, Qt::AlignBottom);
    chart.addAxis(y, Qt::AlignLeft);
    bars->attachAxis(x);
    bars->attachAxis(y);
    styleAxis(*x, QString("mean track speed (%1/s)").arg(unit));
    styleAxis(*y, "tracks");
    chart.legend()->hide();
    // Stays 0 for an empty list, where the division is skipped and the title leaves the mean out.
    double mean = 0;
    for (double v : speeds) mean += v;
    if (!speeds.empty()) mean /= double(speeds.size());
    styleChart(chart, speeds.empty() ? QString("Mean track speeds of %1: no track with at least %2 points")
                                           .arg(videoName(request.video))
                                           .arg(request.minLength)
                                     : QString("Mean track speeds of %1: %2 tracks, mean %3 %4/s")
                                           .arg(videoName(request.video))
                                           .arg(speeds.size())
                                           .arg(mean, 0, 'g', 4)
                                           .arg(unit));
    return savePng(renderChart(chart, 1000, 700), QString::fromStdString(path));
}

}  // namespace halvex
