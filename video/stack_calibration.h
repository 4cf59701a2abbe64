#pragma once
// The frame interval and pixel size a microscope stack states of itself.
// ImageJ writes them into a TIFF's description ("finterval=0.05",
// "tunit=ms", "unit=micron", the pixels per unit in the resolution tag),
// OME-TIFF into the XML there (TimeIncrement or each plane's DeltaT, and
// PhysicalSizeX, each with its unit). Without them a stack's times and
// lengths could only be counted in frames and pixels.
#include <string>
#include <string_view>

namespace halvex {

struct StackCalibration {
    double secondsPerFrame = 0;  // 0: the file does not say
    double micronsPerPixel = 0;  // 0: the file does not say
    // "frame interval 0.05 s, pixel size 0.16 um (as the file states)";
    // empty when neither is stated.
    std::string describe() const;
};

// From a TIFF's first description and its XResolution tag (pixels per
// unit; 0 where the tag is missing). A value the file gives in a unit
// that cannot be told, or out of any microscope's reach, counts as not
// stated.
StackCalibration stackCalibration(std::string_view description, double xResolution);

}  // namespace halvex
