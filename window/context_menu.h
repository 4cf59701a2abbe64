#pragma once
// The picture's pop-up menu; each action carries its command number.
#include <QMenu>

namespace halvex {

void fillContextMenu(QMenu& menu);

}  // namespace halvex
