#pragma once
// Dialog units to pixels, for dialogs laid out in dialog units. The base
// units are fixed to those of a 6 x 13 px dialog font, so layouts do not
// depend on the fonts installed: x px = round(dlu * 6 / 4),
// y px = round(dlu * 13 / 8), halves rounded away from zero.
namespace halvex {

namespace detail {
constexpr int roundedRatio(int value, int multiplier, int divisor) {
    const long long scaled = static_cast<long long>(value) * multiplier;
    const long long magnitude = (scaled < 0 ? -scaled : scaled);
    const long long rounded = (2 * magnitude + divisor) / (2 * divisor);
    return static_cast<int>(scaled < 0 ? -rounded : rounded);
}
}  // namespace detail

constexpr int dluToPixelsX(int dlu) { return detail::roundedRatio(dlu, 6, 4); }
constexpr int dluToPixelsY(int dlu) { return detail::roundedRatio(dlu, 13, 8); }

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Place and size are converted each on its own (not through the far edge),
// so equal sizes in dialog units stay equal in pixels wherever they lie.
constexpr PixelRect dluRectToPixels(int x, int y, int width, int height) {
    return PixelRect{dluToPixelsX(x), dluToPixelsY(y), dluToPixelsX(width), dluToPixelsY(height)};
}

}  // namespace halvex
