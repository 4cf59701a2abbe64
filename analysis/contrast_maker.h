#pragma once
// The pictures detection works on, made from one grey frame: the contrast
// (the frame less its large-scale background, in the particles' polarity)
// lightly smoothed against pixel noise, and the background itself. A function of the
// frame alone, so it can run on another thread than the detection.
#include <vector>

#include <opencv2/core.hpp>

namespace halvex {

// Calls visit(y, row, from, to) for each row y of `area` in `levels`, a
// CV_8UC1 or CV_16UC1 picture, with `row` its pixels (uint8_t or uint16_t)
// and [from, to) the area's columns.
template <typename Visit>
void forEachLevelRow(const cv::Mat& levels, cv::Rect area, Visit visit) {
    const int from = area.x, to = area.x + area.width;
    for (int y = area.y; y < area.y + area.height; ++y) {
        if (levels.depth() == CV_16U)
            visit(y, levels.ptr<uint16_t>(y), from, to);
        else
            visit(y, levels.ptr<uint8_t>(y), from, to);
    }
}

// One full row of a Background: a blend of two of its widened rows.
struct BackgroundRow {
    const float* upper;
    const float* lower;
    float upperWeight, lowerWeight;
    float at(int x) const { return upper[x] * upperWeight + lower[x] * lowerWeight; }
};

// A frame's large-scale background: estimated on blocks, then spread back
// bilinearly over the full picture. It is kept as its block rows widened to
// the picture's width, and each full row is blended from two of them as it
// is read: a third of the memory a full picture of it takes, or less, and
// no such picture to write and read back.
class Background {
public:
    // Where one row (or column) of the picture lies between two of the
    // blocks' centres.
    struct Blend {
        int first = 0, second = 0;
        float firstWeight = 1, secondWeight = 0;
    };
    // Where each of `size` rows (or columns) lies between the centres of
    // the `blocks` they were shrunk to, as a bilinear enlargement places
    // them; worked out again only for another size.
    struct Blends {
        void make(int blocks, int size);
        const Blend& operator[](int i) const { return at[size_t(i)]; }
        int blocks = 0;
        std::vector<Blend> at;
    };

    bool empty() const { return wide_.empty(); }
    BackgroundRow row(int y) const {
        const Blend& b = rows_[y];
        return BackgroundRow{wide_.ptr<float>(b.first), wide_.ptr<float>(b.second), b.firstWeight,
                             b.secondWeight};
    }

private:
    friend class ContrastMaker;
    cv::Mat wide_;             // CV_32FC1: a row per block row, the picture's width
    Blends rows_;  // one per row of the padded picture
};

struct ContrastPictures {
    cv::Mat grey;           // the frame, CV_8UC1 or CV_16UC1 (shares the caller's pixels)
    Background background;  // the frame's large-scale background
    cv::Mat smoothed;       // CV_32FC1, smoothed contrast, > 0 where a particle stands out
};

// A frame's contrast (frame less background, > 0 for a particle of the
// polarity), made pixel by pixel where it is read. Refining a spot reads a
// small window that moves with its estimate, so no pixel is made that is
// not read. Where the windows read cover the frame several times over (many
// wide spots), the whole contrast is made once instead (makeContrast) and
// the view reads it: the same values either way.
class ContrastView {
public:
    // `pictures` (and `made`, the frame's whole contrast if not null) must
    // outlive the view.
    ContrastView(const ContrastPictures& pictures, bool bright, const cv::Mat* made = nullptr)
        : pictures_(&pictures), made_(made != nullptr && !made->empty() ? made : nullptr), bright_(bright) {}
    bool empty() const { return pictures_->grey.empty() || pictures_->background.empty(); }
    int cols() const { return pictures_->grey.cols; }
    int rows() const { return pictures_->grey.rows; }
    // The frame's whole contrast when it was made, else nullptr.
    const cv::Mat* made() const { return made_; }
    // Pixels from .. to - 1 of row y, into out[0 .. to - from - 1].
    void row(int y, int from, int to, float* out) const;
    float at(int y, int x) const {
        float v;
        row(y, x, x + 1, &v);
        return v;
    }

private:
    const ContrastPictures* pictures_;
    const cv::Mat* made_;
    bool bright_;
};

// The whole contrast a ContrastView of `pictures` reads, into `out`
// (CV_32FC1, reused).
void makeContrast(const ContrastPictures& pictures, bool bright, cv::Mat& out);

// The Gaussian radius of the smoothing against pixel noise, for spots of
// Gaussian radius `sigma`: about the pixel scale, a little wider for wide
// spots (their own scale would merge close neighbours into one maximum).
double smoothingSigma(double sigma);

// What the smoothing leaves at a lone pixel of unit contrast, at that pixel
// (the smoothing kernel's central weight), for spots of Gaussian radius
// `sigma`.
double smoothedLonePixel(double sigma);

// Side of the blocks the background is estimated on, for spots of Gaussian
// radius `sigma`: a spot shrinks to about one block.
int backgroundStep(double sigma);

class ContrastMaker {
public:
    ContrastMaker(double sigma = 1.5, bool bright = false) : sigma_(sigma), bright_(bright) {}
    void set(double sigma, bool bright) {
        sigma_ = sigma;
        bright_ = bright;
    }
    // `grey`: CV_8UC1, or CV_16UC1 for a source's own 16-bit levels, of any
    // size. Pictures kept between calls are reused.
    void make(const cv::Mat& grey, ContrastPictures& out) {
        makeBackground(grey, out);
        makeSmoothed(out);
    }
    // The two halves of make(), which may run on different threads (each
    // maker on one thread only): the grey frame and its background, then
    // the smoothed contrast from them.
    void makeBackground(const cv::Mat& grey, ContrastPictures& out);
    void makeSmoothed(ContrastPictures& out);

private:
    void estimateBackground(const cv::Mat& grey, ContrastPictures& out);

    double sigma_;
    bool bright_;
    cv::Mat padded_, blurred_;
    cv::Mat smallLevels_, small_, smallMean_, smallContrast_, spotBlocks_, filled_, smallBackground_, edged_;
    std::vector<float> sample_;
    Background::Blends columns_;  // the widening's, for the last picture size
};

}  // namespace halvex
