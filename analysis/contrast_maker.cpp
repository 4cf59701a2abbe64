#include "analysis/contrast_maker.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "analysis/robust_spread.h"

namespace halvex {

double smoothingSigma(double sigma) { return std::min(sigma, std::max(1.0, 0.7 * sigma)); }

namespace {

int oddSize(double halfWidth) { return 2 * std::max(1, int(std::ceil(halfWidth))) + 1; }

// The background's mean runs over 7 x 7 blocks (about 12 spot radii).
constexpr int kBackgroundBlocks = 7;
// Blocks whose contrast stands this many spreads above the rest hold spots.
constexpr float kExcludeSpread = 3.0f;

// The box mean of `src` (CV_32FC1) over box x box pixels, with the picture
// continued beyond its edges along the straight line that best fits the
// pixels next to each edge: a lighting ramp keeps its slope up to the edge,
// where a mirror would fold it into a false contrast, and a single spot on
// the edge weighs no more than any other pixel of the fit.
void rampBlur(const cv::Mat& src, cv::Mat& dst, int box, cv::Mat& edged) {
    const int r = box / 2;
    const int rows = src.rows, cols = src.cols;
    edged.create(rows + 2 * r, cols + 2 * r, CV_32FC1);
    src.copyTo(edged(cv::Rect(r, r, cols, rows)));
    // Line a + b t through values v(t), t = 0 .. n - 1.
    auto line = [](int n, auto value, double& a, double& b) {
        double mean = 0, cov = 0, var = 0;
        const double tm = (n - 1) / 2.0;
        for (int t = 0; t < n; ++t) mean += value(t);
        mean /= n;
        for (int t = 0; t < n; ++t) {
            cov += (t - tm) * (value(t) - mean);
            var += (t - tm) * (t - tm);
        }
        b = var > 0 ? cov / var : 0.0;
        a = mean - b * tm;
    };
    const int ny = std::min(rows, box), nx = std::min(cols, box);
    for (int x = r; x < r + cols; ++x) {
        double a, b;
        line(
            ny, [&](int t) { return double(edged.at<float>(r + t, x)); }, a, b);
        for (int k = 1; k <= r; ++k) edged.at<float>(r - k, x) = float(a - b * k);
        line(
            ny, [&](int t) { return double(edged.at<float>(r + rows - 1 - t, x)); }, a, b);
        for (int k = 1; k <= r; ++k) edged.at<float>(r + rows - 1 + k, x) = float(a - b * k);
    }
    for (int y = 0; y < edged.rows; ++y) {
        float* row = edged.ptr<float>(y);
        double a, b;
        line(
            nx, [&](int t) { return double(row[r + t]); }, a, b);
        for (int k = 1; k <= r; ++k) row[r - k] = float(a - b * k);
        line(
            nx, [&](int t) { return double(row[r + cols - 1 - t]); }, a, b);
        for (int k = 1; k <= r; ++k) row[r + cols - 1 + k] = float(a - b * k);
    }
    cv::blur(edged, edged, cv::Size(box, box), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    edged(cv::Rect(r, r, cols, rows)).copyTo(dst);
}

}  // namespace

int backgroundStep(double sigma) { return std::max(2, int(std::lround(2.0 * sigma))); }

void ContrastMaker::makeBackground(const cv::Mat& grey, ContrastPictures& out) {
    out.grey = grey;
    estimateBackground(grey, out);
}

double smoothedLonePixel(double sigma) {
    // The kernel makeSmoothed blurs with, separably: its central weight
    // along each axis.
    const double smooth = smoothingSigma(sigma);
    const int size = oddSize(2.5 * smooth);
    const double centre = cv::getGaussianKernel(size, smooth, CV_64F).at<double>(size / 2);
    return centre * centre;
}

void ContrastMaker::makeSmoothed(ContrastPictures& out) {
    const cv::Mat& grey = out.grey;
    // The smoothing of the frame less its background is, the background
    // being smooth already, the smoothed frame less the background: the
    // frame smooths faster in its own whole levels (rounding the result to
    // them adds a few percent to the noise of an 8-bit frame).
    const double smooth = smoothingSigma(sigma_);
    const int k = oddSize(2.5 * smooth);
    cv::GaussianBlur(grey, blurred_, cv::Size(k, k), smooth, smooth, cv::BORDER_REFLECT);
    out.smoothed.create(grey.size(), CV_32FC1);
    const float sign = bright_ ? 1.0f : -1.0f;
    forEachLevelRow(blurred_, cv::Rect(0, 0, grey.cols, grey.rows),
                    [&](int y, const auto* g, int from, int to) {
                        const BackgroundRow b = out.background.row(y);
                        float* s = out.smoothed.ptr<float>(y);
                        for (int x = from; x < to; ++x) s[x] = sign * (float(g[x]) - b.at(x));
                    });
}

namespace {

// Pixels from .. to - 1 of a row of the frame `g`, less the background's `b`,
// in the polarity.
template <typename Level>
void contrastRow(const Level* g, const BackgroundRow& b, bool bright, int from, int to, float* out) {
    if (bright)
        for (int x = from; x < to; ++x) *out++ = float(g[x]) - b.at(x);
    else
        for (int x = from; x < to; ++x) *out++ = b.at(x) - float(g[x]);
}

}  // namespace

void Background::Blends::make(int count, int size) {
    if (blocks == count && at.size() == size_t(size)) return;
    blocks = count;
    at.resize(size_t(size));
    const double scale = double(count) / size;
    for (int i = 0; i < size; ++i) {
        // In single precision, as OpenCV's resize places them.
        float weight = float((i + 0.5) * scale - 0.5);  // the second's
        int first = int(std::floor(weight));
        weight -= float(first);
        // Before the first centre and beyond the last, a row lies on that
        // block.
        if (first < 0) {
            first = 0;
            weight = 0;
        } else if (first >= count - 1) {
            first = count - 1;
            weight = 0;
        }
        at[size_t(i)] = {first, std::min(first + 1, count - 1), 1.0f - weight, weight};
    }
}

void ContrastView::row(int y, int from, int to, float* out) const {
    if (made_ != nullptr) {
        const float* r = made_->ptr<float>(y);
        std::copy(r + from, r + to, out);
        return;
    }
    const cv::Mat& grey = pictures_->grey;
    const BackgroundRow b = pictures_->background.row(y);
    if (grey.depth() == CV_16U)
        contrastRow(grey.ptr<uint16_t>(y), b, bright_, from, to, out);
    else
        contrastRow(grey.ptr<uint8_t>(y), b, bright_, from, to, out);
}

void makeContrast(const ContrastPictures& pictures, bool bright, cv::Mat& out) {
    const ContrastView view(pictures, bright);
    out.create(view.rows(), view.cols(), CV_32FC1);
    for (int y = 0; y < view.rows(); ++y) view.row(y, 0, view.cols(), out.ptr<float>(y));
}

void ContrastMaker::estimateBackground(const cv::Mat& grey, ContrastPictures& out) {
    // On a picture shrunk by whole blocks the spots are single dots: found
    // there against a first, plain box mean, they are replaced before the
    // mean that becomes the background, so that neither a spot nor its
    // neighbours tilt the floor it stands on. The shrunk background is then
    // spread back smoothly over the full picture.
    const int step = backgroundStep(sigma_);
    // Whole blocks: the picture is padded to a multiple of the block side.
    const cv::Size small((grey.cols + step - 1) / step, (grey.rows + step - 1) / step);
    const cv::Size padded(small.width * step, small.height * step);
    const cv::Mat* source = &grey;
    if (padded != grey.size()) {
        cv::copyMakeBorder(grey, padded_, 0, padded.height - grey.rows, 0, padded.width - grey.cols,
                           cv::BORDER_REPLICATE);
        source = &padded_;
    }
    // Block means of the picture (rounded to whole levels, a small error
    // that the wide mean below averages away).
    cv::resize(*source, smallLevels_, small, 0, 0, cv::INTER_AREA);
    smallLevels_.convertTo(small_, CV_32F);
    rampBlur(small_, smallMean_, kBackgroundBlocks, edged_);
    if (bright_)
        cv::subtract(small_, smallMean_, smallContrast_);
    else
        cv::subtract(smallMean_, small_, smallContrast_);

    // The shrunk contrast's robust spread, from a sample of its pixels.
    sample_.clear();
    for (int y = 0; y < smallContrast_.rows; y += 3) {
        const float* row = smallContrast_.ptr<float>(y);
        for (int x = y % 2; x < smallContrast_.cols; x += 3) sample_.push_back(row[x]);
    }
    const float spread = robustSpread(sample_);
    // Blocks with a spot (and their neighbours, for its tails) take the
    // plain mean instead of their own values: a linear lighting gradient
    // passes through unchanged and a spot raises its own floor evenly.
    cv::compare(smallContrast_, cv::Scalar(kExcludeSpread * spread), spotBlocks_, cv::CMP_GT);
    cv::dilate(spotBlocks_, spotBlocks_, cv::Mat(), cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    small_.copyTo(filled_);
    smallMean_.copyTo(filled_, spotBlocks_);
    rampBlur(filled_, smallBackground_, kBackgroundBlocks, edged_);
    // Spread back over the padded picture, of which the frame is the top
    // left: each block row widened, the rows blended where they are read.
    Background& background = out.background;
    columns_.make(small.width, padded.width);
    background.rows_.make(small.height, padded.height);
    background.wide_.create(small.height, grey.cols, CV_32FC1);
    for (int r = 0; r < small.height; ++r) {
        const float* blocks = smallBackground_.ptr<float>(r);
        float* wide = background.wide_.ptr<float>(r);
        for (int x = 0; x < grey.cols; ++x) {
            const Background::Blend& c = columns_[x];
            wide[x] = blocks[c.first] * c.firstWeight + blocks[c.second] * c.secondWeight;
        }
    }
}

}  // namespace halvex
