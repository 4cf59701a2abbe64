#pragma once
// A capture device that delivers a script of pictures, one per grab; an
// empty picture in the script is a grab that yields nothing. After the
// script it yields nothing.
#include <deque>
#include <vector>

#include <opencv2/core.hpp>

#include "video/camera/capture_device.h"

namespace halvex {

struct FakeCaptureLog {
    std::vector<int> opened;  // numbers asked to open
    std::vector<double> fps;  // rates asked for
    int grabs = 0;
    int retrieves = 0;
    int releases = 0;
};

class FakeCaptureDevice final : public CaptureDevice {
public:
    FakeCaptureDevice(FakeCaptureLog& log, bool opens) : log_(log), opens_(opens) {}

    void script(std::vector<cv::Mat> pictures) { pictures_.assign(pictures.begin(), pictures.end()); }

    bool open(int number) override {
        log_.opened.push_back(number);
        open_ = opens_;
        return open_;
    }
    bool isOpened() const override { return open_; }
    void setFps(double fps) override { log_.fps.push_back(fps); }
    bool grab() override {
        ++log_.grabs;
        pending_ = cv::Mat();
        if (pictures_.empty()) return false;
        pending_ = pictures_.front();
        pictures_.pop_front();
        return !pending_.empty();
    }
    bool retrieve(cv::Mat& picture) override {
        ++log_.retrieves;
        if (pending_.empty()) return false;
        pending_.copyTo(picture);
        return true;
    }
    void release() override {
        ++log_.releases;
        open_ = false;
    }

private:
    FakeCaptureLog& log_;
    bool opens_;
    bool open_ = false;
    std::deque<cv::Mat> pictures_;
    cv::Mat pending_;
};

}  // namespace halvex
