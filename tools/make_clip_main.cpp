// halvex-make-clip OUT.avi OUT.csv [--frames N] [--particles N] [--depth 8|16|24|32] [--bright] [--seed S]
// Writes a synthetic 640 x 480 clip and the true particle positions.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/synthetic_clip.h"

namespace {

const char kUsage[] =
    "usage: halvex-make-clip OUT.avi OUT.csv [--frames N] [--particles N] [--depth 8|16|24|32]"
    " [--bright] [--seed S]\n";

template <typename T>
bool number(const char* text, T& out) {
    const char* end = text + std::strlen(text);
    const auto [at, ec] = std::from_chars(text, end, out);
    return ec == std::errc() && at == end;
}

}  // namespace

int main(int argc, char** argv) {
    halvex::ClipOptions options;
    const char* paths[2] = {nullptr, nullptr};
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        bool ok = true;
        if (arg == "--bright") {
            options.bright = true;
        } else if (arg == "--frames" && hasValue) {
            ok = number(argv[++i], options.frames) && options.frames > 0;
        } else if (arg == "--particles" && hasValue) {
            ok = number(argv[++i], options.particles);
        } else if (arg == "--depth" && hasValue) {
            ok = number(argv[++i], options.depth) &&
                 (options.depth == 8 || options.depth == 16 || options.depth == 24 || options.depth == 32);
        } else if (arg == "--seed" && hasValue) {
            ok = number(argv[++i], options.seed);
        } else if (arg.rfind("--", 0) != 0 && positional < 2) {
            paths[positional++] = argv[i];
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "halvex-make-clip: bad argument \"%s\"\n%s", argv[i], kUsage);
            return 2;
        }
    }
    if (positional != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string error;
    if (!halvex::writeClip(options, paths[0], paths[1], error)) {
        std::fprintf(stderr, "halvex-make-clip: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
