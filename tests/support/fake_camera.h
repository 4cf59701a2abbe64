/*
 * Lets a test play the device behind CameraSource: it sets opens and fills pictures first, then
 * reads openedNumber and releases to see what the caller did.
 */
#pragma once
// A capture device for tests: yields the queued pictures, then nothing.
#include <cstdint>
#include <deque>
#include <vector>

#include "video/camera_source.h"

namespace halvex::test {

class FakeCamera : public CameraSource {
public:
    bool opens = true;
    bool open = false;
    int openedNumber = -1;
    int releases = 0;
    std::deque<std::vector<uint8_t>> pictures;
    std::vector<uint8_t> current;

    bool createCapture(int n) override {
        openedNumber = n;
        open = opens;
        return open;
    }
    const uint8_t* grabFrame() override {
        if (!open || pictures.empty()) return nullptr;
        // Moving the picture into current keeps its bytes alive after the pop; the returned
        // pointer holds until the next successful grab.
        current = std::move(pictures.front());
        pictures.pop_front();
        return current.data();
    }
    void releaseCapture() override {
        ++releases;
        open = false;
    }
    bool isOpen() const override { return open; }
};

}  // namespace halvex::test
