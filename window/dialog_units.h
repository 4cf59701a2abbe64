#pragma once
// Dialog units of a 6 x 13 px dialog font, the base of every control's place.
#include <cmath>

#include <QRect>

namespace halvex {

inline int dluToPixelsX(int dlu) { return int(std::lround(dlu * 6.0 / 4.0)); }
inline int dluToPixelsY(int dlu) { return int(std::lround(dlu * 13.0 / 8.0)); }

inline QRect dluRect(int x, int y, int width, int height) {
    return QRect(dluToPixelsX(x), dluToPixelsY(y), dluToPixelsX(width), dluToPixelsY(height));
}

}  // namespace halvex
