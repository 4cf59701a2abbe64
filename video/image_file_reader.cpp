#include "video/image_file_reader.h"

#include <dlfcn.h>

#include <fstream>
#include <mutex>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "video/jpeg_whole.h"

namespace halvex {

namespace {

// cv::imdecode(cv::InputArray, int), by the name the C++ compiler gives
// it: the codecs library is opened at run time, so the symbol is looked up
// by name (the library's file name pins the OpenCV version it belongs to).
using Imdecode = cv::Mat (*)(const cv::_InputArray&, int);
constexpr const char* kImdecodeSymbol = "_ZN2cv8imdecodeERKNS_11_InputArrayEi";

struct Codecs {
    Imdecode imdecode = nullptr;
    std::string why;
};

const Codecs& codecs() {
    static Codecs loaded;
    static std::once_flag once;
    std::call_once(once, [] {
        void* library = dlopen(HALVEX_IMGCODECS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* error = dlerror();
            loaded.why = std::string("the image codecs cannot be loaded: ") +
                         (error ? error : HALVEX_IMGCODECS_LIBRARY);
            return;
        }
        loaded.imdecode = reinterpret_cast<Imdecode>(dlsym(library, kImdecodeSymbol));
        if (loaded.imdecode == nullptr)
            loaded.why =
                std::string("the image codecs in ") + HALVEX_IMGCODECS_LIBRARY + " have no picture reader";
    });
    return loaded;
}

}  // namespace

Status readImageFile(const std::string& path, cv::Mat& picture, bool* cutShort) {
    const Codecs& c = codecs();
    if (c.imdecode == nullptr) return Status::failure(c.why);
    if (cutShort != nullptr) *cutShort = false;
    picture.release();
    // Kept for the next picture of this thread: a folder's pictures are of
    // one size, so after the first none takes fresh memory.
    thread_local std::vector<uint8_t> bytes;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? std::streamoff(in.tellg()) : -1;
    if (size <= 0) return Status::success();
    bytes.resize(size_t(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return Status::success();
    picture = c.imdecode(bytes, cv::IMREAD_ANYDEPTH | cv::IMREAD_ANYCOLOR);
    // A JPEG by its start-of-image marker, whatever the file is called.
    if (cutShort != nullptr && size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8)
        *cutShort = !jpegIsWhole(bytes);
    return Status::success();
}

}  // namespace halvex
