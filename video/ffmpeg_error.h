#pragma once
// FFmpeg reports failures as negative codes; this turns one into a line of
// text naming the call that failed.
#include <string>

namespace halvex {

// "what: reason", e.g. "avformat_open_input: No such file or directory".
std::string ffmpegError(const char* what, int code);

}  // namespace halvex
