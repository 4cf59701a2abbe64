#pragma once
// Unit names as the pictures show them.
#include <QString>
#include <optional>

namespace halvex {

inline QString lengthUnit(const std::optional<double>& pixelSize) {
    return pixelSize ? QString::fromUtf8("µm") : QStringLiteral("px");
}

inline QString videoName(const std::string& video) {
    const QString path = QString::fromStdString(video);
    return path.section('/', -1);
}

}  // namespace halvex
