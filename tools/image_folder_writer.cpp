/*
 * Splits a target into a prefix, a digit count and a suffix once, then builds each picture's name
 * from those three and hands the picture to OpenCV. open has to succeed before fileName or add is
 * called, since they read the parts it stores. Unusable patterns and failed writes come back as a
 * Status.
 */
#include "tools/image_folder_writer.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include <opencv2/imgcodecs.hpp>

#include "video/file_extension.h"

namespace halvex {

bool isImageFolderTarget(const std::string& path) {
    return !path.empty() && (path.back() == '/' || path.find('%') != std::string::npos);
}

Status ImageFolderWriter::open(const std::string& target, int bits) {
    if (target.empty()) return Status::failure("an image folder needs a name");
    if (target.back() == '/') {
        prefix_ = target + "img";
        suffix_ = ".png";
        digits_ = 5;
    } else {
        // Exactly one field: %d or %0Nd (N up to 9); no other '%'.
        const size_t at = target.find('%');
        // For "frames/img%05d.tif", at is 10 and end moves from 11 to 13, the 'd', leaving 5
        // digits between "frames/img" and ".tif". A plain %d leaves digits_ at 0, so nothing is
        // padded.
        size_t end = at + 1;
        digits_ = 0;
        if (end + 1 < target.size() && target[end] == '0' &&
            std::isdigit(static_cast<unsigned char>(target[end + 1]))) {
            digits_ = target[end + 1] - '0';
            end += 2;
        }
        if (end >= target.size() || target[end] != 'd' || target.find('%', end) != std::string::npos ||
            target.find('/', end) != std::string::npos)
            return Status::failure(target +
                                   ": the pattern needs one number field such as %05d, in the file name");
        prefix_ = target.substr(0, at);
        suffix_ = target.substr(end + 1);
    }
    const std::string ext = lowerExtension(suffix_);
    if (ext != "png" && ext != "tif" && ext != "tiff" && ext != "jpg" && ext != "jpeg")
        return Status::failure(target + ": pictures are written as .png, .tif or .jpg");
    if (bits == 16 && (ext == "jpg" || ext == "jpeg"))
        return Status::failure(target + ": JPEG pictures are 8-bit");
    const std::filesystem::path folder = std::filesystem::path(prefix_).parent_path();
    std::error_code ec;
    // A bare prefix such as "img" has no parent folder to make; a folder that already exists
    // leaves ec clear.
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    if (ec) return Status::failure("cannot make the folder " + folder.string() + ": " + ec.message());
    return Status::success();
}

std::string ImageFolderWriter::fileName(uint32_t index) const {
    std::string number = std::to_string(index);
    // The test keeps the unsigned subtraction from wrapping: with 5 digits, 42 becomes 00042 while
    // 123456 stays whole.
    if (int(number.size()) < digits_) number.insert(0, size_t(digits_) - number.size(), '0');
    return prefix_ + number + suffix_;
}

Status ImageFolderWriter::add(uint32_t index, const cv::Mat& picture) {
    const std::string name = fileName(index);
    std::vector<int> params;
    const std::string ext = lowerExtension(name);
    if (ext == "jpg" || ext == "jpeg") params = {cv::IMWRITE_JPEG_QUALITY, 92};
    if (ext == "png") params = {cv::IMWRITE_PNG_COMPRESSION, 3};
    bool written = false;
    // OpenCV reports trouble in two ways, a false result or an exception, and both become a
    // failure.
    try {
        written = cv::imwrite(name, picture, params);
    } catch (const cv::Exception& e) {
        return Status::failure("cannot write " + name + ": " + e.what());
    }
    return written ? Status::success() : Status::failure("cannot write " + name);
}

}  // namespace halvex
