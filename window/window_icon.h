#pragma once
// The program's icon, drawn in code: a dark field with a ring-shaped mask
// and three coloured particle trails.
#include <QIcon>
#include <QImage>

namespace halvex {

QImage drawWindowIcon(int size);
QIcon makeWindowIcon();

}  // namespace halvex
