/*
 * Draws the measured MSD values as points on two logarithmic axes, with the fitted power law as a
 * line when the request has one. One pass over the rows scales the values and gathers their
 * limits, the fit may widen those limits, and only then are the axis ranges set. Series and axes
 * are added to the chart before they are attached to each other.
 */
#include <QChart>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPen>
#include <QScatterSeries>
#include <algorithm>
#include <cmath>

#include "plots/chart_picture.h"
#include "plots/plot_units.h"
#include "plots/run_plots.h"

namespace halvex {

namespace {

// Log axis limits on whole decades around the values.
void decades(double low, double high, double& from, double& to) {
    // Both values must be above zero. Limits 0.04 and 3 give 0.01 to 10, while 1 and 1 would give
    // an empty range, so the upper end moves to 10.
    from = std::pow(10.0, std::floor(std::log10(low)));
    to = std::pow(10.0, std::ceil(std::log10(high)));
    if (to <= from) to = from * 10;
}

}  // namespace

Status drawMsd(const PlotRequest& request, const std::string& path) {
    // MSD is a squared length, so the pixel size enters squared: 0.5 per pixel gives a factor of
    // 0.25.
    const double scale = request.pixelSize ? *request.pixelSize * *request.pixelSize : 1.0;
    const QString unit = lengthUnit(request.pixelSize);
    // "²" is a digit to QString::arg, so it never stands beside a marker.
    const QString area = unit + QString::fromUtf8("²");

    QChart chart;
    auto* measured = new QScatterSeries;
    measured->setName("measured");
    measured->setMarkerSize(7);
    measured->setColor(QColor(31, 119, 180));
    measured->setBorderColor(QColor(31, 119, 180));
    double tLow = INFINITY, tHigh = 0, mLow = INFINITY, mHigh = 0;
    for (const MsdRow& r : request.msd->rows) {
        // A log axis cannot place zero or negative values, and the negated comparison drops NaN as
        // well.
        if (r.pairs == 0 || !(r.msd > 0)) continue;
        const double m = r.msd * scale;
        measured->append(r.lagSeconds, m);
        tLow = std::min(tLow, r.lagSeconds);
        tHigh = std::max(tHigh, r.lagSeconds);
        mLow = std::min(mLow, m);
        mHigh = std::max(mHigh, m);
    }
    chart.addSeries(measured);
    const bool any = tHigh > 0;
    // Without a point the limits still hold infinity and 0, whose logarithms give no range, so one
    // decade stands in.
    if (!any) {
        tLow = mLow = 1;
        tHigh = mHigh = 10;
    }

    QString fitText = "no fit (too few lags)";
    if (request.fit) {
        // A is proportional to the MSD and takes the same scale; the exponent n has no length in
        // it and stays as it is.
        const double a = request.fit->A * scale, n = request.fit->n;
        fitText =
            QString("fit: MSD = A t^n, n = %1, A = %2 %3/s").arg(n, 0, 'f', 3).arg(a, 0, 'g', 4).arg(area);
        // Motion in a plane with n = 1 follows MSD = 4Dt, so D is shown only for n within 0.1 of
        // 1.
        if (std::fabs(n - 1.0) <= 0.1)
            fitText += QString(", D = A/4 = %1 %2/s").arg(a / 4, 0, 'g', 4).arg(area);
        auto* line = new QLineSeries;
        line->setName(fitText);
        QPen pen(QColor(214, 39, 40));
        pen.setWidthF(2.5);
        line->setPen(pen);
        // A power law is straight on log-log axes, so its two end points are enough. They may lie
        // outside the measured values, hence the wider limits.
        for (double t : {tLow, tHigh}) {
            const double m = a * std::pow(t, n);
            line->append(t, m);
            mLow = std::min(mLow, m);
            mHigh = std::max(mHigh, m);
        }
        chart.addSeries(line);
    }

    auto* x = new QLogValueAxis;
    auto* y = new QLogValueAxis;
    double from, to;
    decades(tLow, tHigh, from, to);
    x->setRange(from, to);
    decades(mLow, mHigh, from, to);
    y->setRange(from, to);
    x->setLabelFormat("%g");
    y->setLabelFormat("%g");
    x->setMinorTickCount(8);
    y->setMinorTickCount(8);
    chart.addAxis(x, Qt::AlignBottom);
    chart.addAxis(y, Qt::AlignLeft);
    for (auto* s : chart.series()) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
    styleAxis(*x, "lag time (s)");
    styleAxis(*y, QString("MSD (%1)").arg(area));
    chart.legend()->setAlignment(Qt::AlignBottom);
    styleChart(chart, QString("Ensemble MSD of %1: %2 tracks with at least %3 points, drift removed")
                          .arg(videoName(request.video))
                          .arg(request.msd->tracks)
                          .arg(request.minLength));
    return savePng(renderChart(chart, 1000, 750), QString::fromStdString(path));
}

}  // namespace halvex
