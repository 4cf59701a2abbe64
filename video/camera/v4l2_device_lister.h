#pragma once
// Lists the video-capture devices /dev/videoN in ascending N, each named by
// its driver's card name and remembering its N.
#include <functional>
#include <string>
#include <vector>

#include <linux/videodev2.h>

#include "video/camera_source.h"

namespace halvex {

// Fills `caps` for the device at `path`; false when it cannot be opened or
// is no V4L2 device.
using CapabilityQuery = std::function<bool(const std::string& path, v4l2_capability& caps)>;

// The real query: open(O_RDWR | O_NONBLOCK), VIDIOC_QUERYCAP, close.
bool queryV4l2Capability(const std::string& path, v4l2_capability& caps);

// True when the node itself captures video. Drivers that set
// V4L2_CAP_DEVICE_CAPS describe the node in device_caps; `capabilities`
// then covers the whole physical device (a camera's metadata node has
// V4L2_CAP_VIDEO_CAPTURE there but not in device_caps).
bool isVideoCaptureNode(const v4l2_capability& caps);

// The card name up to its first NUL, never past the end of the field.
std::string cardName(const v4l2_capability& caps);

// N of a directory entry named "videoN" (decimal, no sign, no leading zero);
// -1 for any other name.
int videoNodeNumber(const std::string& entryName);

class V4l2DeviceLister final : public DeviceLister {
public:
    explicit V4l2DeviceLister(std::string root = "/dev", CapabilityQuery query = queryV4l2Capability);

    std::vector<CameraDevice> enumerateDevices(int maxDevices) override;

private:
    std::string root_;
    CapabilityQuery query_;
};

}  // namespace halvex
