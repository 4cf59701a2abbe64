#pragma once
// Charts need a QApplication. A run without a window has none: the first
// plot makes one that lives until the process ends, on the offscreen
// platform unless QT_QPA_PLATFORM says otherwise (pictures need no screen).
namespace halvex {

void ensurePlotApplication();

}  // namespace halvex
