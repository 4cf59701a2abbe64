#include "video/camera/v4l2_device_lister.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

namespace halvex {
namespace {

// Closes a file descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

constexpr std::string_view kVideoPrefix = "video";

}  // namespace

bool queryV4l2Capability(const std::string& path, v4l2_capability& caps) {
    const FileDescriptor fd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return false;
    std::memset(&caps, 0, sizeof caps);
    int result;
    do {
        result = ::ioctl(fd.get(), VIDIOC_QUERYCAP, &caps);
    } while (result < 0 && errno == EINTR);
    return result == 0;
}

bool isVideoCaptureNode(const v4l2_capability& caps) {
    const uint32_t nodeCaps =
        (caps.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? caps.device_caps : caps.capabilities;
    return (nodeCaps & V4L2_CAP_VIDEO_CAPTURE) != 0;
}

std::string cardName(const v4l2_capability& caps) {
    const char* card = reinterpret_cast<const char*>(caps.card);
    return std::string(card, ::strnlen(card, sizeof caps.card));
}

int videoNodeNumber(const std::string& entryName) {
    const std::string_view name(entryName);
    if (!name.starts_with(kVideoPrefix)) return -1;
    const std::string_view digits = name.substr(kVideoPrefix.size());
    // "video01" is another file than "video1", which is what number 1 opens.
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return -1;
    if (digits.size() > 1 && digits.front() == '0') return -1;
    int number = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size()) return -1;
    return number;
}

V4l2DeviceLister::V4l2DeviceLister(std::string root, CapabilityQuery query)
    : root_(std::move(root)), query_(std::move(query)) {}

std::vector<CameraDevice> V4l2DeviceLister::enumerateDevices(int maxDevices) {
    std::vector<CameraDevice> devices;
    if (maxDevices <= 0) return devices;

    // The directory lists names in no particular order; the capture opens
    // devices by N, so the list goes by N.
    std::vector<int> numbers;
    std::error_code error;
    for (std::filesystem::directory_iterator it(root_, error), end; !error && it != end;
         it.increment(error)) {
        const int number = videoNodeNumber(it->path().filename().string());
        if (number >= 0) numbers.push_back(number);
    }
    std::sort(numbers.begin(), numbers.end());

    for (const int number : numbers) {
        if (static_cast<int>(devices.size()) >= maxDevices) break;
        v4l2_capability caps{};
        const std::string path = root_ + "/" + std::string(kVideoPrefix) + std::to_string(number);
        if (!query_(path, caps) || !isVideoCaptureNode(caps)) continue;
        std::string name = cardName(caps);
        // A driver with an empty card name would give a blank line in the
        // chooser; the node's path tells the user which device it is.
        if (name.empty()) name = path;
        devices.push_back(CameraDevice{std::move(name), number});
    }
    return devices;
}

}  // namespace halvex
