#include "video/image_file_reader.h"

#include <dlfcn.h>

#include <mutex>

#include <opencv2/imgcodecs.hpp>

namespace halvex {

namespace {

// cv::imread(const cv::String&, int), by the name the C++ compiler gives
// it: the codecs library is opened at run time, so the symbol is looked up
// by name (the library's file name pins the OpenCV version it belongs to).
using Imread = cv::Mat (*)(const std::string&, int);
constexpr const char* kImreadSymbol = "_ZN2cv6imreadERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEi";

struct Codecs {
    Imread imread = nullptr;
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
        loaded.imread = reinterpret_cast<Imread>(dlsym(library, kImreadSymbol));
        if (loaded.imread == nullptr)
            loaded.why =
                std::string("the image codecs in ") + HALVEX_IMGCODECS_LIBRARY + " have no picture reader";
    });
    return loaded;
}

}  // namespace

Status readImageFile(const std::string& path, cv::Mat& picture) {
    const Codecs& c = codecs();
    if (c.imread == nullptr) return Status::failure(c.why);
    picture = c.imread(path, cv::IMREAD_ANYDEPTH | cv::IMREAD_ANYCOLOR);
    return Status::success();
}

}  // namespace halvex
