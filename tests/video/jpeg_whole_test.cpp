// A JPEG cut short decodes with its missing part grey: the markers tell a
// whole picture from a cut one, wherever the cut falls.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "video/jpeg_whole.h"

namespace halvex {
namespace {

std::vector<uint8_t> encoded(bool progressive) {
    cv::Mat picture(24, 40, CV_8UC1);
    cv::randu(picture, 0, 255);  // noise: long scans, with stuffed bytes and 0xFF in them
    std::vector<uint8_t> bytes;
    cv::imencode(".jpg", picture, bytes,
                 {cv::IMWRITE_JPEG_QUALITY, 90, cv::IMWRITE_JPEG_PROGRESSIVE, progressive ? 1 : 0,
                  cv::IMWRITE_JPEG_RST_INTERVAL, 2});
    return bytes;
}

TEST(JpegWhole, EveryCutIsFoundAndNoWholePictureIsRefused) {
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const std::vector<uint8_t> whole = encoded(progressive);
        ASSERT_GT(whole.size(), 200u);
        EXPECT_TRUE(jpegIsWhole(whole));
        for (size_t cut = 0; cut < whole.size(); ++cut)
            ASSERT_FALSE(jpegIsWhole(std::span(whole.data(), cut))) << "cut to " << cut << " bytes";
        // Bytes after the end of the picture (a camera's trailer) are no cut.
        std::vector<uint8_t> trailer = whole;
        trailer.insert(trailer.end(), {'t', 'r', 'a', 'i', 'l', 0xFF, 0x00});
        EXPECT_TRUE(jpegIsWhole(trailer));
    }
    // A segment that itself holds an end-of-image marker (as a thumbnail in
    // the camera's metadata does) does not make a cut picture whole.
    const std::vector<uint8_t> whole = encoded(false);
    std::vector<uint8_t> thumbnail(whole.begin(), whole.begin() + 2);
    const std::vector<uint8_t> app1 = {0xFF, 0xE1, 0x00, 0x08, 'E', 'x', 0xFF, 0xD8, 0xFF, 0xD9};
    thumbnail.insert(thumbnail.end(), app1.begin(), app1.end());
    thumbnail.insert(thumbnail.end(), whole.begin() + 2, whole.end());
    EXPECT_TRUE(jpegIsWhole(thumbnail));
    thumbnail.resize(thumbnail.size() - 40);
    EXPECT_FALSE(jpegIsWhole(thumbnail));
    EXPECT_FALSE(jpegIsWhole(std::vector<uint8_t>{'P', 'N', 'G'}));
}

}  // namespace
}  // namespace halvex
