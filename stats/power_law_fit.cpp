/*
 * Fits a power law to the MSD rows by linear regression on logarithms, and words the result for a
 * report.
 */
#include "stats/power_law_fit.h"

#include <cmath>
#include <cstdio>

namespace halvex {

std::optional<PowerLawFit> fitPowerLaw(const EnsembleMsd& msd) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    size_t count = 0;
    for (const MsdRow& r : msd.rows) {
        // Both values need a logarithm; the negated tests also reject NaN.
        if (r.pairs == 0 || !(r.msd > 0) || !(r.lagSeconds > 0)) continue;
        const double x = std::log(r.lagSeconds), y = std::log(r.msd);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        ++count;
    }
    if (count < 2) return std::nullopt;
    const double k = double(count);
    const double spread = sxx - sx * sx / k;
    // Equal lag times leave no slope to determine.
    if (!(spread > 0)) return std::nullopt;
    PowerLawFit fit;
    // MSDs of 2 at 1 s and 4 at 2 s give n = 1 and A = 2.
    fit.n = (sxy - sx * sy / k) / spread;
    fit.A = std::exp((sy - fit.n * sx) / k);
    fit.lags = count;
    return fit;
}

std::string describeFit(const PowerLawFit& fit, std::optional<double> pixelSize) {
    const double scale = pixelSize ? *pixelSize * *pixelSize : 1.0;
    const char* unit = pixelSize ? "um^2" : "px^2";
    char text[160];
    const double a = fit.A * scale;
    // Within the tolerance the unit is plain /s and D is added; otherwise, say at n = 0.8, the
    // unit ends in ^0.800 and D is omitted.
    const bool diffusive = std::fabs(fit.n - 1.0) <= kDiffusiveTolerance;
    int used = std::snprintf(text, sizeof text, "n = %.3f, A = %.5g %s/s", fit.n, a, unit);
    if (!diffusive) used += std::snprintf(text + used, sizeof text - size_t(used), "^%.3f", fit.n);
    if (diffusive)
        std::snprintf(text + used, sizeof text - size_t(used), ", D = A / 4 = %.5g %s/s", a / 4, unit);
    return text;
}

}  // namespace halvex
