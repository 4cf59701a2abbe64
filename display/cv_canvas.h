#pragma once
// The off-screen back buffer of the picture, shown 1:1 by present().
#include <cstdint>

#include "display/layer.h"

namespace halvex {

// Whatever shows the canvas on screen (the window's picture control).
class PresentTarget {
public:
    virtual ~PresentTarget() = default;
    virtual void show(const Layer& canvas) = 0;
};

// Description of the back buffer: its size and 32-bit colour.
struct BitmapInfo {
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bitCount = 0;
};

class CVCanvas {
public:
    CVCanvas() = default;
    virtual ~CVCanvas() = default;

    // Made once: a second call changes nothing.
    void createSurface(int32_t width, int32_t height, PresentTarget* target);
    const BitmapInfo* bitmapInfo() const { return ready_ ? &info_ : nullptr; }
    void present();

    Layer& surface() { return surface_; }
    const Layer& surface() const { return surface_; }
    bool ready() const { return ready_; }

private:
    BitmapInfo info_;
    Layer surface_;
    PresentTarget* target_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
    bool ready_ = false;
};

}  // namespace halvex
