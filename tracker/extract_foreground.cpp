#include "tracker/extract_foreground.h"
#include "tracker/tuning.h"

#include <opencv2/imgproc.hpp>

#include "tracker/binary_median.h"
#include "tracker/geometry.h"

namespace halvex {

namespace {

bool isImage(const cv::Mat& m, int type) {
    return m.rows == kImageHeight && m.cols == kImageWidth && m.type() == type;
}

// Bit patterns of the floats that are greater than 0: the sign bit clear and
// at most +infinity (0x7F800000); NaNs lie above it. Comparing the raw bits
// as integers keeps the mask's white cells, the tiny subnormal 0x00FFFFFF,
// admitted even if some library in the process switched the FPU into the
// denormals-are-zero mode, under which a float comparison would see them as 0.
constexpr int kSmallestPositiveBits = 1;
constexpr int kInfinityBits = 0x7F800000;

}  // namespace

ForegroundScratch::ForegroundScratch()
    : background(kImageHeight, kImageWidth, CV_8UC1, cv::Scalar(0)),
      difference(kImageHeight, kImageWidth, CV_8UC1, cv::Scalar(0)),
      mask(kImageHeight, kImageWidth, CV_8UC1, cv::Scalar(0)),
      votes(2, kImageWidth + 4, CV_8UC1, cv::Scalar(0)) {}

uint32_t extractForeground(const cv::Mat& frameImage, cv::Mat& foregroundImage, const cv::Mat& maskImage,
                           uint32_t threshold, bool darkParticles, ForegroundScratch& scratch) {
    // Detection walks the foreground as one flat buffer, so it must be a
    // whole continuous picture; nothing is written into anything else.
    if (!isImage(foregroundImage, CV_8UC1) || !foregroundImage.isContinuous()) return 0;
    if (!isImage(frameImage, CV_8UC1) || !isImage(maskImage, CV_32FC1)) {
        foregroundImage.setTo(0);
        return 0;
    }

    // The background is the frame itself, heavily smoothed: sigma 0 lets the
    // library derive 3.5 from the 21 px window; edges are replicated.
    cv::GaussianBlur(frameImage, scratch.background,
                     cv::Size(tuning::kBackgroundWindow, tuning::kBackgroundWindow), 0, 0,
                     cv::BORDER_REPLICATE);

    // Saturating 8-bit difference in the chosen polarity, then its
    // saturating square (every difference of 16 or more becomes 255).
    cv::Mat& contrast = scratch.difference;
    if (darkParticles)
        cv::subtract(scratch.background, frameImage, contrast);
    else
        cv::subtract(frameImage, scratch.background, contrast);
    cv::multiply(contrast, contrast, contrast);

    // Strictly above the threshold -> 1 (a threshold of 255 or more clears
    // all). Keeping 0/1 here lets the median below count votes directly.
    cv::threshold(contrast, contrast, static_cast<double>(threshold), 1, cv::THRESH_BINARY);

    const cv::Mat maskBits(maskImage.rows, maskImage.cols, CV_32SC1, const_cast<uchar*>(maskImage.data),
                           maskImage.step);
    cv::inRange(maskBits, cv::Scalar(kSmallestPositiveBits), cv::Scalar(kInfinityBits), scratch.mask);
    cv::bitwise_and(contrast, scratch.mask, contrast);

    // 5 x 5 median with replicated edges, as a majority vote.
    binaryMedian5x5(contrast, foregroundImage, scratch.votes);

    return static_cast<uint32_t>(cv::countNonZero(foregroundImage));
}

}  // namespace halvex
