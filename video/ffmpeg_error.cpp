/*
 * Joins the caller's label to av_strerror's text, which is generic for unknown codes.
 */
#include "video/ffmpeg_error.h"

extern "C" {
#include <libavutil/error.h>
}

namespace halvex {

std::string ffmpegError(const char* what, int code) {
    char reason[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, reason, sizeof reason);
    return std::string(what) + ": " + reason;
}

}  // namespace halvex
