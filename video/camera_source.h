#pragma once
// A live capture device as the frame loop and the camera chooser see it.
#include <cstdint>
#include <string>
#include <vector>

namespace halvex {

constexpr int NO_CAMERA = -10;

class CameraSource {
public:
    virtual ~CameraSource() = default;
    // Opens the device /dev/video<deviceNumber>. False when it does not open.
    virtual bool createCapture(int deviceNumber) = 0;
    // Grabs one picture; returns 640 x 480 grey bytes, stride 640, bottom row
    // first, owned by the source and overwritten by the next grab; nullptr
    // when the device gave no picture.
    virtual const uint8_t* grabFrame() = 0;
    virtual void releaseCapture() = 0;
    virtual bool isOpen() const = 0;
};

struct CameraDevice {
    std::string name;  // the driver's card name
    int number = 0;    // N of /dev/videoN
};

class DeviceLister {
public:
    virtual ~DeviceLister() = default;
    // Video-capture devices in ascending device number, at most maxDevices.
    virtual std::vector<CameraDevice> enumerateDevices(int maxDevices) = 0;
};

}  // namespace halvex
