#include "video/stack_calibration.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "video/ome_files.h"
#include "video/xml_tags.h"

namespace halvex {
namespace {

// Values beyond these are no microscope's and are taken for damage.
constexpr double kLeastSeconds = 1e-7, kMostSeconds = 1e5;
constexpr double kLeastMicrons = 1e-5, kMostMicrons = 1e5;

// A number at the start of `text` and nothing after it but blanks; NaN
// where there is none.
double numberIn(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    double value = std::numeric_limits<double>::quiet_NaN();
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::numeric_limits<double>::quiet_NaN();
    return value;
}

// The micro sign as files write it: UTF-8 (the micro sign or the Greek
// letter), ImageJ's escape, XML's character references, or a plain u.
bool startsWithMicro(std::string_view unit, std::string_view& rest) {
    for (const std::string_view micro :
         {"\xC2\xB5", "\xCE\xBC", "\\u00B5", "\\u00b5", "&#181;", "&#xB5;", "&#xb5;", "u"}) {
        if (unit.substr(0, micro.size()) == micro) {
            rest = unit.substr(micro.size());
            return true;
        }
    }
    return false;
}

bool oneOf(std::string_view text, std::initializer_list<std::string_view> names) {
    for (const std::string_view n : names)
        if (text == n) return true;
    return false;
}

// Seconds in one `unit` of time; 0 for a unit that cannot be told.
double secondsIn(std::string_view unit) {
    std::string_view rest;
    if (oneOf(unit, {"s", "sec", "second", "seconds"})) return 1;
    if (oneOf(unit, {"ms", "msec", "millisecond", "milliseconds"})) return 1e-3;
    if (oneOf(unit, {"usec", "microsecond", "microseconds"})) return 1e-6;
    if (startsWithMicro(unit, rest) && oneOf(rest, {"s", "sec"})) return 1e-6;
    if (oneOf(unit, {"ns", "nsec", "nanosecond", "nanoseconds"})) return 1e-9;
    if (oneOf(unit, {"min", "minute", "minutes"})) return 60;
    if (oneOf(unit, {"h", "hr", "hour", "hours"})) return 3600;
    return 0;
}

// Micrometres in one `unit` of length; 0 for a unit that cannot be told
// (ImageJ's "pixel" among them).
double micronsIn(std::string_view unit) {
    std::string_view rest;
    if (oneOf(unit, {"micron", "microns", "micrometer", "micrometers", "micrometre", "micrometres"}))
        return 1;
    if (startsWithMicro(unit, rest) && rest == "m") return 1;
    if (oneOf(unit, {"nm", "nanometer", "nanometers", "nanometre", "nanometres"})) return 1e-3;
    if (oneOf(unit, {"mm", "millimeter", "millimeters", "millimetre", "millimetres"})) return 1e3;
    if (oneOf(unit, {"cm", "centimeter", "centimeters", "centimetre", "centimetres"})) return 1e4;
    if (oneOf(unit, {"m", "meter", "meters", "metre", "metres"})) return 1e6;
    if (oneOf(unit, {"inch", "inches", "in"})) return 25400;
    return 0;
}

// `value` times `scale` when both make a figure within [least, most]; 0
// otherwise.
double inReach(double value, double scale, double least, double most) {
    const double v = value * scale;
    return std::isfinite(v) && v >= least && v <= most ? v : 0;
}

// ImageJ's "key=value" line; empty where there is none.
std::string_view imageJValue(std::string_view text, std::string_view key) {
    for (size_t at = 0; (at = text.find(key, at)) != std::string_view::npos; at += key.size()) {
        if ((at != 0 && text[at - 1] != '\n') || text.substr(at + key.size(), 1) != "=") continue;
        const size_t start = at + key.size() + 1;
        const size_t end = text.find('\n', start);
        return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    }
    return {};
}

StackCalibration fromImageJ(std::string_view text, double xResolution) {
    StackCalibration c;
    if (const double interval = numberIn(imageJValue(text, "finterval")); interval > 0) {
        const std::string_view unit = imageJValue(text, "tunit");
        c.secondsPerFrame =
            inReach(interval, unit.empty() ? 1.0 : secondsIn(unit), kLeastSeconds, kMostSeconds);
    }
    if (xResolution > 0)
        c.micronsPerPixel =
            inReach(1.0 / xResolution, micronsIn(imageJValue(text, "unit")), kLeastMicrons, kMostMicrons);
    return c;
}

StackCalibration fromOme(std::string_view xml) {
    StackCalibration c;
    size_t from = 0;
    const std::string_view pixels = xmlElement(xml, "Pixels", from);
    if (pixels.empty()) return c;
    // OME's default units are the micrometre and the second.
    if (const double size = numberIn(xmlAttribute(pixels, "PhysicalSizeX")); size > 0)
        c.micronsPerPixel = inReach(size, micronsIn(xmlAttribute(pixels, "PhysicalSizeXUnit", "\xC2\xB5m")),
                                    kLeastMicrons, kMostMicrons);
    if (const double step = numberIn(xmlAttribute(pixels, "TimeIncrement")); step > 0) {
        c.secondsPerFrame = inReach(step, secondsIn(xmlAttribute(pixels, "TimeIncrementUnit", "s")),
                                    kLeastSeconds, kMostSeconds);
        return c;
    }
    // Otherwise each plane's time, where the planes state it: the mean
    // interval from the first time point to the last.
    double firstT = -1, lastT = -1, firstTime = 0, lastTime = 0;
    for (std::string_view plane; !(plane = xmlElement(xml, "Plane", from)).empty();) {
        const double t = numberIn(xmlAttribute(plane, "TheT", "0"));
        const double seconds = secondsIn(xmlAttribute(plane, "DeltaTUnit", "s"));
        const double time = numberIn(xmlAttribute(plane, "DeltaT")) * seconds;
        if (!(t >= 0) || !std::isfinite(time)) continue;
        if (firstT < 0 || t < firstT) {
            firstT = t;
            firstTime = time;
        }
        if (t > lastT) {
            lastT = t;
            lastTime = time;
        }
    }
    if (lastT > firstT && firstT >= 0)
        c.secondsPerFrame =
            inReach((lastTime - firstTime) / (lastT - firstT), 1.0, kLeastSeconds, kMostSeconds);
    return c;
}

}  // namespace

std::string StackCalibration::describe() const {
    char text[160];
    if (secondsPerFrame > 0 && micronsPerPixel > 0)
        std::snprintf(text, sizeof text, "frame interval %g s, pixel size %g um (as the file states)",
                      secondsPerFrame, micronsPerPixel);
    else if (secondsPerFrame > 0)
        std::snprintf(text, sizeof text, "frame interval %g s (as the file states)", secondsPerFrame);
    else if (micronsPerPixel > 0)
        std::snprintf(text, sizeof text, "pixel size %g um (as the file states)", micronsPerPixel);
    else
        return {};
    return text;
}

StackCalibration stackCalibration(std::string_view description, double xResolution) {
    if (description.rfind("ImageJ=", 0) == 0) return fromImageJ(description, xResolution);
    if (isOmeXml(description)) return fromOme(description);
    return {};
}

}  // namespace halvex
