// halvex-make-clip OUT.avi OUT.csv [--frames N] [--particles N] [--depth 8|16|24|32] [--bright] [--seed S]
// Writes a synthetic 640 x 480 clip and the true particle positions.
// halvex-make-clip --realistic|--preset NAME OUT TRUTH.csv [options] (see --help)
// writes a realistic clip of any size and kind.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/realistic_arguments.h"
#include "tools/realistic_clip_writer.h"
#include "tools/synthetic_clip.h"

namespace {

const char kUsage[] =
    "usage: halvex-make-clip OUT.avi OUT.csv [--frames N] [--particles N] [--depth 8|16|24|32]"
    " [--bright] [--seed S]\n";

// Succeeds only when the whole text is one number: "12" passes, "12x" and "" fail. A failed call
// may still have changed out, as "12x" stores 12 first, so callers must stop on false.
template <typename T>
bool number(const char* text, T& out) {
    const char* end = text + std::strlen(text);
    const auto [at, ec] = std::from_chars(text, end, out);
    return ec == std::errc() && at == end;
}

// A parse failure exits with the status it carries, a failed write with 1. Help goes to standard
// output and returns before any clip is written.
int realisticMain(const std::vector<std::string>& args) {
    halvex::RealisticRequest request;
    if (const halvex::Status s = halvex::parseRealisticArguments(args, request); !s) {
        std::fprintf(stderr, "halvex-make-clip: %s\n", s.message().c_str());
        return s.exitCode();
    }
    if (request.help) {
        std::fputs(halvex::makeClipHelp().c_str(), stdout);
        return 0;
    }
    const auto start = std::chrono::steady_clock::now();
    if (const halvex::Status s =
            halvex::writeRealisticClip(request.options, request.output, request.clipPath, request.truthPath);
        !s) {
        std::fprintf(stderr, "halvex-make-clip: %s\n", s.message().c_str());
        return 1;
    }
    // The steady clock ignores changes to the system time, so the difference cannot turn negative.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const halvex::RealisticOptions& o = request.options;
    // Diffusion is kept per frame, so the rate per second is D times fps: 1 px^2/frame at 25 fps
    // prints as 25 px^2/s.
    std::fprintf(stderr,
                 "halvex-make-clip: %s: %u frames of %dx%d at %g fps, ~%u particles, D = %g px^2/frame"
                 " (%g px^2/s), %.1f s\n",
                 request.clipPath.c_str(), o.frames, o.width, o.height, o.fps, o.particles, o.diffusion,
                 o.diffusion * o.fps, seconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Decided over the whole line first, because the loop below would refuse --realistic, --preset
    // and --help as bad arguments.
    if (halvex::wantsRealisticMode(args)) return realisticMain(args);
    halvex::ClipOptions options;
    const char* paths[2] = {nullptr, nullptr};
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but comes last fails this test, is no path either because
        // of its "--", and ends in the final branch as a bad argument.
        const bool hasValue = i + 1 < argc;
        bool ok = true;
        if (arg == "--bright") {
            options.bright = true;
        } else if (arg == "--frames" && hasValue) {
            // ++i steps onto the value, so a refused value is what the message names: "--frames 0"
            // reports "0".
            ok = number(argv[++i], options.frames) && options.frames > 0;
        } else if (arg == "--particles" && hasValue) {
            ok = number(argv[++i], options.particles);
        } else if (arg == "--depth" && hasValue) {
            ok = number(argv[++i], options.depth) &&
                 (options.depth == 8 || options.depth == 16 || options.depth == 24 || options.depth == 32);
        } else if (arg == "--seed" && hasValue) {
            ok = number(argv[++i], options.seed);
        } else if (arg.rfind("--", 0) != 0 && positional < 2) {
            // The clip comes first, the truth CSV second; a third path falls through to the error.
            paths[positional++] = argv[i];
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "halvex-make-clip: bad argument \"%s\"\n%s", argv[i], kUsage);
            return 2;
        }
    }
    // Only too few paths can get here.
    if (positional != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const halvex::Status written = halvex::writeClip(options, paths[0], paths[1]);
    if (!written) {
        std::fprintf(stderr, "halvex-make-clip: %s\n", written.message().c_str());
        return 1;
    }
    return 0;
}
