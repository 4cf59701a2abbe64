#include "analysis/refine_centre.h"

#include <algorithm>
#include <cmath>

#include "analysis/gaussian_profile.h"

namespace halvex {

namespace {

constexpr int kMaxSteps = 16;
// px: a step this small ends the iteration. The steps shrink fast, so what
// iterating on would still move the centre is a fraction of this, while the
// noise moves it by about a hundredth of a pixel for a spot of a hundred
// times the noise's contrast, and by a tenth or more for faint spots.
constexpr double kSettled = 0.01;
constexpr double kWindowSigmas = 2.5;
constexpr int kMaxRadius = 32;
// Pixels the patch of contrast reaches beyond the window on every side.
constexpr int kPatchMargin = 1;
// Other spots whose column profiles are made at a time.
constexpr size_t kProfiles = 8;

// Sums along one row of the window: of w = contrast x ex, of w dx and of
// w dx^2.
struct RowSums {
    double w = 0, x = 0, xx = 0;
};

using Quad = double __attribute__((vector_size(32)));

// The sums of rows j .. j + 4 Quads - 1 (see rowSums), four rows a vector;
// always inlined, so that each version of rowSums gives it its own vectors.
template <int Quads>
__attribute__((always_inline)) inline void quadRowSums(const float* patch, int stride, int width, int j,
                                                       const double* ex, const double* dx, RowSums* out) {
    const float* r = patch + j * stride;
    Quad w[Quads] = {}, x[Quads] = {}, xx[Quads] = {};
    for (int i = 0; i < width; ++i) {
        const Quad e = {ex[i], ex[i], ex[i], ex[i]}, d = {dx[i], dx[i], dx[i], dx[i]};
        for (int q = 0; q < Quads; ++q) {
            const float* p = r + 4 * q * stride + i;
            const Quad a = Quad{p[0], p[stride], p[2 * stride], p[3 * stride]} * e;
            w[q] += a;
            const Quad ad = a * d;
            x[q] += ad;
            xx[q] += ad * d;
        }
    }
    for (int q = 0; q < Quads; ++q)
        for (int k = 0; k < 4; ++k) out[j + 4 * q + k] = {w[q][k], x[q][k], xx[q][k]};
}

// The row sums of a width x height window of a patch (pixel (i, j) at
// patch[j * stride + i]). Each row is summed in the order of its pixels,
// but four rows go through each vector operation and two such quads side
// by side: every row's sums come out as a plain loop over it would make
// them, while the additions no longer wait for one another. Made twice:
// for processors with 256-bit vectors, and for any other.
__attribute__((target_clones("avx2", "default"))) void rowSums(const float* patch, int stride, int width,
                                                               int height, const double* ex, const double* dx,
                                                               RowSums* out) {
    int j = 0;
    for (; j + 8 <= height; j += 8) quadRowSums<2>(patch, stride, width, j, ex, dx, out);
    for (; j + 4 <= height; j += 4) quadRowSums<1>(patch, stride, width, j, ex, dx, out);
    for (; j < height; ++j) {
        double w = 0, x = 0, xx = 0;
        for (int i = 0; i < width; ++i) {
            const double a = patch[j * stride + i] * ex[i];
            w += a;
            const double ad = a * dx[i];
            x += ad;
            xx += ad * dx[i];
        }
        out[j] = {w, x, xx};
    }
}

// The weighted second moment per axis, of the contrast less its level on
// the window's border: the background estimate leaves every spot on a
// slightly lowered floor, which would shrink the moment. sw and s2 are the
// weight sum and the sum of weight x squared distance without that change.
double offsetFreeMoment(const ContrastView& contrast, int x0, int x1, int y0, int y1, double cx, double cy,
                        const double* ex, const double* ey, double sw, double s2) {
    float edge[2 * kMaxRadius + 1];
    double ring = 0;
    int count = 0;
    for (int j = y0; j <= y1; ++j) {
        if (j == y0 || j == y1) {
            contrast.row(j, x0, x1 + 1, edge);
            for (int i = x0; i <= x1; ++i) ring += edge[i - x0];
            count += x1 - x0 + 1;
        } else {
            ring += contrast.at(j, x0) + (x1 > x0 ? contrast.at(j, x1) : 0.0f);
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

RefinedCentre refineCentre(const ContrastView& contrast, double sigma, double x, double y, bool measure,
                           std::span<const SpotModel> others) {
    RefinedCentre out;
    out.x = x;
    out.y = y;
    if (contrast.empty() || !(sigma > 0)) return out;
    const int radius = refineRadius(sigma);
    const double startX = x, startY = y;
    const double inv2s2 = 1.0 / (2.0 * sigma * sigma);
    double ex[2 * kMaxRadius + 1], ey[2 * kMaxRadius + 1];
    float patch[(2 * kMaxRadius + 1 + 2 * kPatchMargin) * (2 * kMaxRadius + 1 + 2 * kPatchMargin)];
    double columns[kProfiles][2 * kMaxRadius + 1 + 2 * kPatchMargin],
        factors[kProfiles][2 * kMaxRadius + 1 + 2 * kPatchMargin], dx[2 * kMaxRadius + 1];
    RowSums rows[2 * kMaxRadius + 1];

    double cx = x, cy = y;
    double stretch = 2.0, lastX = 0, lastY = 0;
    int patchX0 = 0, patchX1 = -1, patchY0 = 0, patchY1 = -1;  // none yet
    // Where the window's contrast is read from: the patch, or the frame's
    // whole contrast when it was made and nothing is to be taken away.
    const float* pixels = patch;
    int stride = 0;
    if (contrast.made() != nullptr && others.empty()) {
        pixels = contrast.made()->ptr<float>(0);
        stride = int(contrast.made()->step1());
        patchX1 = contrast.cols() - 1;
        patchY1 = contrast.rows() - 1;
    }
    for (int step = 0; step < kMaxSteps; ++step) {
        const int px = int(std::lround(cx)), py = int(std::lround(cy));
        const int x0 = std::max(0, px - radius), x1 = std::min(contrast.cols() - 1, px + radius);
        const int y0 = std::max(0, py - radius), y1 = std::min(contrast.rows() - 1, py + radius);
        if (x0 > x1 || y0 > y1) return out;
        // The model spot at the estimate, separably: g = ex[i] ey[j]. Its
        // own sums over the window (g^2 and g^2 times the offsets) say where
        // a perfect spot at the estimate would put the weighted centroid,
        // which differs from the estimate where the picture's edge cuts the
        // window.
        double gx2 = 0, gx2d = 0, gy2 = 0, gy2d = 0;
        gaussianProfile(cx, inv2s2, x0, x1, 1.0, ex);
        gaussianProfile(cy, inv2s2, y0, y1, 1.0, ey);
        for (int i = x0; i <= x1; ++i) {
            gx2 += ex[i - x0] * ex[i - x0];
            gx2d += ex[i - x0] * ex[i - x0] * (i - cx);
        }
        for (int j = y0; j <= y1; ++j) {
            gy2 += ey[j - y0] * ey[j - y0];
            gy2d += ey[j - y0] * ey[j - y0] * (j - cy);
        }
        // The window's contrast, less the spots that share the blob, so that
        // they do not pull this one towards them. Their model spots are
        // separable: a column profile per spot times a factor per row. The
        // patch reaches a little beyond the window: once the estimate is
        // near, the window moves by a pixel at most, and the patch already
        // made holds it.
        if (x0 < patchX0 || x1 > patchX1 || y0 < patchY0 || y1 > patchY1) {
            patchX0 = std::max(0, x0 - kPatchMargin);
            patchX1 = std::min(contrast.cols() - 1, x1 + kPatchMargin);
            patchY0 = std::max(0, y0 - kPatchMargin);
            patchY1 = std::min(contrast.rows() - 1, y1 + kPatchMargin);
            const int width = patchX1 - patchX0 + 1, height = patchY1 - patchY0 + 1;
            stride = width;
            // The contrast row by row, less each other spot's light in
            // turn (each spot's column profile made once, a few spots at a
            // time).
            for (int j = 0; j < height; ++j)
                contrast.row(patchY0 + j, patchX0, patchX1 + 1, patch + j * width);
            for (size_t first = 0; first < others.size(); first += kProfiles) {
                const size_t count = std::min(kProfiles, others.size() - first);
                for (size_t k = 0; k < count; ++k) {
                    const SpotModel& o = others[first + k];
                    gaussianProfile(o.x, inv2s2, patchX0, patchX1, o.amplitude, columns[k]);
                    gaussianProfile(o.y, inv2s2, patchY0, patchY1, 1.0, factors[k]);
                }
                for (int j = 0; j < height; ++j) {
                    float* r = patch + j * width;
                    for (size_t k = 0; k < count; ++k) {
                        const SpotModel& o = others[first + k];
                        if ((patchY0 + j - o.y) * (patchY0 + j - o.y) * inv2s2 > 12) continue;
                        const double f = factors[k][j];
                        const double* column = columns[k];
                        for (int i = 0; i < width; ++i) r[i] -= float(column[i] * f);
                    }
                }
            }
        }
        for (int i = x0; i <= x1; ++i) dx[i - x0] = i - cx;
        rowSums(pixels + ptrdiff_t(y0 - patchY0) * stride + (x0 - patchX0), stride, x1 - x0 + 1, y1 - y0 + 1,
                ex, dx, rows);
        double sw = 0, sx = 0, sy = 0, sxx = 0, syy = 0;
        for (int j = y0; j <= y1; ++j) {
            const double dy = j - cy;
            const RowSums& r = rows[j - y0];
            const double rw = r.w * ey[j - y0], rx = r.x * ey[j - y0], rxx = r.xx * ey[j - y0];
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
