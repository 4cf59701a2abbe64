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

struct ContrastPictures {
    cv::Mat grey;              // the frame, CV_8UC1 or CV_16UC1 (shares the caller's pixels)
    cv::Mat background;        // CV_32FC1, the frame's large-scale background
    cv::Mat smoothed;          // CV_32FC1, smoothed contrast, > 0 where a particle stands out
    cv::Mat paddedBackground;  // holds the background's pixels
};

// The contrast (frame less background, > 0 for a particle of the polarity)
// inside `area`, written into `contrast` (made the frame's size when it is
// not). Detection needs it only around its spots.
void fillContrast(const ContrastPictures& pictures, bool bright, cv::Rect area, cv::Mat& contrast);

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
};

}  // namespace halvex
