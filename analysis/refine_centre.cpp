#include "analysis/refine_centre.h"

#include <algorithm>
#include <cmath>

namespace halvex {

namespace {

constexpr int kMaxSteps = 16;
constexpr double kSettled = 0.002;  // px: a step this small ends the iteration
constexpr double kWindowSigmas = 2.5;
constexpr int kMaxRadius = 32;

// The weighted second moment per axis, of the contrast less its level on
// the window's border: the background estimate leaves every spot on a
// slightly lowered floor, which would shrink the moment. sw and s2 are the
// weight sum and the sum of weight x squared distance without that change.
double offsetFreeMoment(const cv::Mat& contrast, int x0, int x1, int y0, int y1, double cx, double cy,
                        const double* ex, const double* ey, double sw, double s2) {
    double ring = 0;
    int count = 0;
    for (int j = y0; j <= y1; ++j) {
        const float* row = contrast.ptr<float>(j);
        if (j == y0 || j == y1) {
            for (int i = x0; i <= x1; ++i) ring += row[i];
            count += x1 - x0 + 1;
        } else {
            ring += row[x0] + (x1 > x0 ? row[x1] : 0.0f);
            count += x1 > x0 ? 2 : 1;
        }
    }
    const double level = ring / count;
    // The same sums for a flat picture of that level.
    double n0 = 0, n2x = 0, n2y = 0, wx = 0, wy = 0;
    for (int i = x0; i <= x1; ++i) {
        wx += ex[i - x0];
        n2x += ex[i - x0] * (i - cx) * (i - cx);
    }
    for (int j = y0; j <= y1; ++j) {
        wy += ey[j - y0];
        n2y += ey[j - y0] * (j - cy) * (j - cy);
    }
    n0 = wx * wy;
    const double n2 = n2x * wy + n2y * wx;
    const double weight = sw - level * n0;
    if (!(weight > 0)) return 0;
    return 0.5 * (s2 - level * n2) / weight;
}

}  // namespace

RefinedCentre refineCentre(const cv::Mat& contrast, double sigma, double x, double y, bool measure,
                           std::span<const SpotModel> others) {
    RefinedCentre out;
    out.x = x;
    out.y = y;
    if (contrast.empty() || contrast.type() != CV_32FC1 || !(sigma > 0)) return out;
    const int radius = refineRadius(sigma);
    const double startX = x, startY = y;
    const double inv2s2 = 1.0 / (2.0 * sigma * sigma);
    double ex[2 * kMaxRadius + 1], ey[2 * kMaxRadius + 1];
    float patch[(2 * kMaxRadius + 1) * (2 * kMaxRadius + 1)];
    double column[2 * kMaxRadius + 1];

    double cx = x, cy = y;
    double stretch = 2.0, lastX = 0, lastY = 0;
    int patchX0 = -1, patchX1 = -1, patchY0 = -1, patchY1 = -1;
    for (int step = 0; step < kMaxSteps; ++step) {
        const int px = int(std::lround(cx)), py = int(std::lround(cy));
        const int x0 = std::max(0, px - radius), x1 = std::min(contrast.cols - 1, px + radius);
        const int y0 = std::max(0, py - radius), y1 = std::min(contrast.rows - 1, py + radius);
        if (x0 > x1 || y0 > y1) return out;
        // The model spot at the estimate, separably: g = ex[i] ey[j]. Its
        // own sums over the window (g^2 and g^2 times the offsets) say where
        // a perfect spot at the estimate would put the weighted centroid,
        // which differs from the estimate where the picture's edge cuts the
        // window.
        double gx2 = 0, gx2d = 0, gy2 = 0, gy2d = 0;
        for (int i = x0; i <= x1; ++i) {
            ex[i - x0] = std::exp(-(i - cx) * (i - cx) * inv2s2);
            gx2 += ex[i - x0] * ex[i - x0];
            gx2d += ex[i - x0] * ex[i - x0] * (i - cx);
        }
        for (int j = y0; j <= y1; ++j) {
            ey[j - y0] = std::exp(-(j - cy) * (j - cy) * inv2s2);
            gy2 += ey[j - y0] * ey[j - y0];
            gy2d += ey[j - y0] * ey[j - y0] * (j - cy);
        }
        // The window's contrast, less the spots that share the blob, so that
        // they do not pull this one towards them. Their model spots are
        // separable: a column profile per spot times a factor per row. Once
        // the estimate is near, the window mostly stays put, and its patch
        // is the one already made.
        const int width = x1 - x0 + 1;
        if (x0 != patchX0 || x1 != patchX1 || y0 != patchY0 || y1 != patchY1) {
            patchX0 = x0;
            patchX1 = x1;
            patchY0 = y0;
            patchY1 = y1;
            for (int j = y0; j <= y1; ++j) {
                const float* source = contrast.ptr<float>(j);
                std::copy(source + x0, source + x1 + 1, patch + (j - y0) * width);
            }
            for (const SpotModel& o : others) {
                for (int i = x0; i <= x1; ++i)
                    column[i - x0] = o.amplitude * std::exp(-(i - o.x) * (i - o.x) * inv2s2);
                for (int j = y0; j <= y1; ++j) {
                    const double oy = (j - o.y) * (j - o.y) * inv2s2;
                    if (oy > 12) continue;
                    const double f = std::exp(-oy);
                    float* r = patch + (j - y0) * width;
                    for (int i = 0; i < width; ++i) r[i] -= float(column[i] * f);
                }
            }
        }
        double sw = 0, sx = 0, sy = 0, sxx = 0, syy = 0;
        for (int j = y0; j <= y1; ++j) {
            const float* row = patch + (j - y0) * width;
            const double dy = j - cy;
            double rw = 0, rx = 0, rxx = 0;
            for (int i = x0; i <= x1; ++i) {
                const double w = row[i - x0] * ex[i - x0];
                const double dx = i - cx;
                rw += w;
                rx += w * dx;
                rxx += w * dx * dx;
            }
            rw *= ey[j - y0];
            rx *= ey[j - y0];
            rxx *= ey[j - y0];
            sw += rw;
            sx += rx;
            sy += rw * dy;
            sxx += rxx;
            syy += rw * dy * dy;
        }
        if (!(sw > 0)) return out;
        // The least-squares fit of the model spot puts the data's weighted
        // centroid where the model's own lies.
        const double mx = sx / sw - gx2d / gx2, my = sy / sw - gy2d / gy2;
        out.amplitude = sw / (gx2 * gy2);
        if (measure) out.moment = offsetFreeMoment(contrast, x0, x1, y0, y1, cx, cy, ex, ey, sw, sxx + syy);
        // A step that turns back on the last one overshot: the light
        // around the spot (a neighbour's, or a pair's drawn out) makes the
        // stretch too long, and the estimate would swing about the centre
        // for good. The stretch shortens towards 1, the plain centroid step.
        if (mx * lastX + my * lastY < 0) stretch = 1.0 + 0.5 * (stretch - 1.0);
        lastX = mx;
        lastY = my;
        const double nx = cx + stretch * mx, ny = cy + stretch * my;
        if (std::abs(nx - startX) > radius || std::abs(ny - startY) > radius) return out;
        cx = nx;
        cy = ny;
        if (std::abs(mx) < kSettled && std::abs(my) < kSettled) {
            out.converged = true;
            break;
        }
    }
    out.x = cx;
    out.y = cy;
    return out;
}

int refineRadius(double sigma) { return std::clamp(int(std::ceil(kWindowSigmas * sigma)), 2, kMaxRadius); }

double spotSigmaFromMoment(double moment, double weightSigma) {
    // A Gaussian spot of variance s2 under a Gaussian weight of variance w2
    // has the variance s2 w2 / (s2 + w2).
    const double w2 = weightSigma * weightSigma;
    if (!(moment > 0) || moment >= w2) return 0;
    return std::sqrt(moment * w2 / (w2 - moment));
}

}  // namespace halvex
