#include "display/cv_canvas.h"

namespace halvex {

int32_t CVCanvas::createSurface(int32_t width, int32_t height, PresentTarget* target) {
    if (ready_) return 0;
    target_ = target;
    info_ = BitmapInfo{};
    info_.width = width;
    info_.height = height;
    info_.bitCount = 32;
    width_ = width;
    height_ = height;
    surface_.fill(kBlack);
    ready_ = true;
    return 0;
}

int32_t CVCanvas::createGreyHeader(int32_t width, int32_t height) {
    if (ready_) return 0;
    info_ = BitmapInfo{};
    info_.width = width;
    info_.height = height;
    info_.bitCount = 8;
    info_.clrUsed = 256;
    // Byte value v shows as the grey (v, v, v).
    for (uint32_t i = 0; i < 256; ++i) info_.palette[i] = rgbPixel(uint8_t(i), uint8_t(i), uint8_t(i));
    ready_ = true;
    return 0;
}

void CVCanvas::present() {
    if (target_ != nullptr) target_->show(surface_);
}

}  // namespace halvex
