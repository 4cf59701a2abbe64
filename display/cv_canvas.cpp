/*
 * Prepares the back buffer once, cleared to black, and hands it to the target on each present;
 * without a target, presenting does nothing.
 */
#include "display/cv_canvas.h"

namespace halvex {

void CVCanvas::createSurface(int32_t width, int32_t height, PresentTarget* target) {
    if (ready_) return;
    target_ = target;
    info_ = BitmapInfo{};
    info_.width = width;
    info_.height = height;
    info_.bitCount = 32;
    width_ = width;
    height_ = height;
    surface_.fill(kBlack);
    ready_ = true;
}

void CVCanvas::present() {
    if (target_ != nullptr) target_->show(surface_);
}

}  // namespace halvex
