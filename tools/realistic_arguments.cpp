/*
 * Turns the arguments into a RealisticRequest in two passes. The first looks only for help and
 * presets, because a preset replaces the options and output settings as a whole and would wipe out
 * changes read before it. The second lays the single options over that base and collects the two
 * paths. The merged options then go to checkRealisticOptions, so limits that tie two values
 * together are judged on the final ones. The first failure ends the parse with exit status 2.
 */
#include "tools/realistic_arguments.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "tools/realistic_presets.h"

namespace halvex {
namespace {

// The whole text must be one number. from_chars also reads "inf" and "nan", so floating-point
// values are tested for being finite; a NaN would make every later range comparison false.
template <typename T>
bool number(const std::string& text, T& out) {
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, out);
    if (ec != std::errc() || at != end || text.empty()) return false;
    if constexpr (std::is_floating_point_v<T>) return std::isfinite(out);
    return true;
}

// "A<sep>B" into two numbers.
template <typename T>
bool pair(const std::string& text, const std::string& sep, T& a, T& b) {
    // Splits at the first separator: "640x480" gives 640 and 480, while "1x2x3" leaves "2x3",
    // which number refuses. The first value may already be stored when the second one fails.
    const size_t at = text.find(sep);
    if (at == std::string::npos) return false;
    return number(text.substr(0, at), a) && number(text.substr(at + sep.size()), b);
}

// "LO..HI", or one number for both.
bool range(const std::string& text, double& low, double& high) {
    // "1.2..2.5" splits at the double point into 1.2 and 2.5; "1.6" has none and fills both ends.
    // Whether low is at most high is left to checkRealisticOptions.
    if (pair(text, "..", low, high)) return true;
    if (!number(text, low)) return false;
    high = low;
    return true;
}

Status bad(const std::string& arg, const std::string& why = {}) {
    return Status::failure("bad argument \"" + arg + "\"" + (why.empty() ? std::string() : ": " + why), 2);
}

}  // namespace

// Options known only to the realistic parser, such as --dark, do not switch the mode by
// themselves.
bool wantsRealisticMode(const std::vector<std::string>& args) {
    return std::any_of(args.begin(), args.end(), [](const std::string& a) {
        return a == "--realistic" || a == "--preset" || a == "--help" || a == "-h";
    });
}

Status parseRealisticArguments(const std::vector<std::string>& args, RealisticRequest& out) {
    // Clears whatever an earlier parse left in the request.
    out = RealisticRequest{};
    for (size_t i = 0; i < args.size(); ++i) {
        // Help ends the parse at once, with the paths still empty and nothing checked, so the
        // caller has to look at help before using the rest.
        if (args[i] == "--help" || args[i] == "-h") {
            out.help = true;
            return Status::success();
        }
        if (args[i] != "--preset") continue;
        if (i + 1 >= args.size()) return bad(args[i], "a preset name is needed");
        const RealisticPreset* p = findRealisticPreset(args[i + 1]);
        if (!p) return bad(args[i + 1], "no such preset (see --help)");
        // Both structs are overwritten whole, so when several presets are given the last one wins
        // and nothing of the earlier ones remains.
        out.options = p->options;
        out.output = p->output;
    }

    std::vector<std::string> paths;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        const std::string value = hasValue ? args[i + 1] : std::string();
        RealisticOptions& o = out.options;
        bool ok = true;
        // Tells the end of the loop whether to step over the next argument; flags and paths clear
        // it.
        bool takesValue = true;
        if (arg == "--realistic") {
            // This word has done its work in wantsRealisticMode and is accepted here only so that
            // it does not count as unknown.
            takesValue = false;
        } else if (arg == "--bright" || arg == "--dark") {
            o.bright = arg == "--bright";
            takesValue = false;
        } else if (arg == "--no-births") {
            o.births = false;
            takesValue = false;
        } else if (arg.rfind("--", 0) != 0) {
            // Tested before the missing-value branch, so that a path in last place is not taken
            // for an option without its value. A value such as "-0.5,0" after --drift does not
            // come here, because the loop has stepped over it.
            paths.push_back(arg);
            takesValue = false;
        } else if (!hasValue) {
            // This comes before the names are compared, so an unknown option in last place is also
            // reported as lacking a value.
            return bad(arg, "a value is needed");
        } else if (arg == "--preset") {
            // applied above
        } else if (arg == "--size") {
            ok = pair(value, "x", o.width, o.height);
        } else if (arg == "--frames") {
            ok = number(value, o.frames);
        } else if (arg == "--fps") {
            ok = number(value, o.fps);
        } else if (arg == "--particles") {
            ok = number(value, o.particles);
        } else if (arg == "--sigma") {
            ok = range(value, o.sigma, o.sigmaHigh);
        } else if (arg == "--contrast") {
            ok = range(value, o.contrastLow, o.contrastHigh);
        } else if (arg == "--background") {
            ok = number(value, o.background);
        } else if (arg == "--illumination") {
            ok = number(value, o.illumination);
        } else if (arg == "--noise") {
            ok = number(value, o.noise);
        } else if (arg == "--diffusion") {
            ok = number(value, o.diffusion);
        } else if (arg == "--directed") {
            ok = number(value, o.directedFraction);
        } else if (arg == "--speed") {
            ok = number(value, o.speed);
        } else if (arg == "--drift") {
            ok = pair(value, ",", o.driftX, o.driftY);
        } else if (arg == "--births") {
            ok = value == "on" || value == "off";
            // Any word but "on" turns births off here, but for words other than "off" ok is false
            // and the parse ends below.
            o.births = value == "on";
        } else if (arg == "--lifetime") {
            ok = number(value, o.lifetime);
        } else if (arg == "--blink") {
            ok = number(value, o.blink);
        } else if (arg == "--core") {
            ok = range(value, o.coreLow, o.coreHigh);
        } else if (arg == "--seed") {
            ok = number(value, o.seed);
        } else if (arg == "--codec") {
            ok = parseVideoCodec(value, out.output.encoder.codec);
            // The codec field holds a default from the start, so its value alone cannot show that
            // a codec was asked for.
            out.output.codecGiven = true;
        } else if (arg == "--quality") {
            // The codec may be named later on the line, so only the widest range, 0..51 of H.264,
            // is tested here. Negative numbers, which mean the codec's default in EncoderSettings,
            // cannot be asked for.
            ok = number(value, out.output.encoder.quality) && out.output.encoder.quality >= 0 &&
                 out.output.encoder.quality <= 51;
        } else if (arg == "--gop") {
            ok = number(value, out.output.encoder.gop) && out.output.encoder.gop >= 1;
        } else if (arg == "--depth") {
            // The 24 and 32 bits of the classic form are refused here.
            ok = number(value, out.output.depth) && (out.output.depth == 8 || out.output.depth == 16);
        } else {
            return bad(arg, "unknown option");
        }
        if (!ok) return bad(arg + " " + value);
        // Steps over the value just used; without this, the 300 of "--frames 300" would be
        // collected as a path.
        if (takesValue) ++i;
    }
    if (paths.size() != 2)
        return Status::failure("the clip's file and the truth CSV are needed (see --help)", 2);
    out.clipPath = paths[0];
    out.truthPath = paths[1];
    // Preset values pass through the same limits as typed ones. The output settings are not part
    // of this check; those typed on the line were tested in the loop.
    if (const std::string why = checkRealisticOptions(out.options); !why.empty())
        return Status::failure(why, 2);
    return Status::success();
}

// The defaults in brackets are plain text and do not follow the structs, so a changed default has
// to be changed here too. Percent signs stand single because the text is printed as it is, not
// used as a format.
std::string makeClipHelp() {
    std::string text =
        "usage: halvex-make-clip OUT.avi OUT.csv [--frames N] [--particles N] [--depth 8|16|24|32]"
        " [--bright] [--seed S]\n"
        "       halvex-make-clip --realistic|--preset NAME OUT TRUTH.csv [options]\n"
        "\n"
        "The first form writes the classic 640 x 480 uncompressed clip: a few round particles\n"
        "circling the default mask's ring, with the truth in display pixels.\n"
        "\n"
        "The realistic form writes hundreds of Gaussian spots on an unevenly lit, noisy\n"
        "background, moving by Brownian motion (some also along a heading), appearing and\n"
        "leaving, also through the edges. TRUTH.csv holds \"frame,particle,x,y\" for every\n"
        "particle inside the picture, in the source's own pixels: x is the column, y the row\n"
        "from the top, pixel (c, r) is centred on (c, r). A particle that leaves the picture\n"
        "and comes back gets a new number. The same options and seed give the same bytes.\n"
        "\n"
        "OUT's name picks the kind of file:\n"
        "  NAME.avi            uncompressed 8-bit grey (or --codec mjpeg|h264|mpeg4)\n"
        "  NAME.mp4, .mov      H.264 (yuv420p, limited range)\n"
        "  NAME.mkv            MPEG-4 part 2\n"
        "  other extensions    any container FFmpeg knows, with --codec\n"
        "  NAME.tif, .tiff     multi-page grey TIFF, uncompressed; --depth 16 stretches\n"
        "                      the 8-bit scale onto 100..4000 (0 -> 100, 255 -> 4000)\n"
        "  DIR/                a folder of DIR/img00000.png, DIR/img00001.png, ...\n"
        "  DIR/NAME%05d.png    a folder of pictures named by the pattern (one %d or %0Nd\n"
        "                      field; .png, .tif or .jpg), numbered from 0\n"
        "\n"
        "Options (defaults in brackets):\n"
        "  --preset NAME         start from a named set (below); the other options change it\n"
        "  --size WxH            picture size [640x480]\n"
        "  --frames N            number of frames [300]\n"
        "  --fps F               frame rate written to the file [25]\n"
        "  --particles N         mean number of particles inside the picture [150]\n"
        "  --sigma S|LO..HI      spot sigma, pixels, or a range drawn per particle [1.6]\n"
        "  --contrast LO..HI     peak contrast per particle, grey levels, or one value [18..34]\n"
        "  --dark | --bright     spots darker (default) or brighter than the background\n"
        "  --background G        mean background grey [120]\n"
        "  --illumination A      uneven lighting (slope + vignette) reaches +-A [30]\n"
        "  --noise S             Gaussian camera noise sigma, grey levels [4]\n"
        "  --diffusion D         diffusion coefficient, px^2/frame; each axis moves\n"
        "                        N(0, sqrt(2 D)) per frame [1]\n"
        "  --directed F          share of particles that also travel along a heading [0]\n"
        "  --speed V             their speed, px/frame [0]\n"
        "  --drift VX,VY         motion common to all particles, px/frame [0,0]\n"
        "  --births on|off       particles appear and leave (off: all live throughout) [on]\n"
        "  --no-births           the same as --births off\n"
        "  --lifetime L          mean life in frames with births on [100]\n"
        "  --blink P             chance per frame that a particle in the picture goes\n"
        "                        unseen for that frame (no spot, no truth row, same number) [0]\n"
        "  --core LO..HI         bright-field beads: each spot gets a core of the opposite\n"
        "                        sign, LO..HI times its contrast (its focus, per particle)\n"
        "                        and 0.4 of its sigma; above 1, a dark ring round a bright\n"
        "                        centre [0]\n"
        "  --codec C             raw, mjpeg, h264, mpeg4 or ffv1 (lossless) [by the file name]\n"
        "  --quality Q           MJPEG/MPEG-4 quantiser 2..31 [4], H.264 crf 0..51 [22]\n"
        "  --gop N               frames between key frames, H.264 and MPEG-4 [50]\n"
        "  --depth 8|16          bits per sample of TIFF and PNG pictures and of FFV1 video [8]\n"
        "  --seed N              random seed [1]\n"
        "\n"
        "Presets:\n";
    // Read from the preset table, so a preset added there is listed without a change here.
    for (const RealisticPreset& p : realisticPresets())
        text += std::string("  ") + p.name + " (" + p.extension + "): " + p.description + "\n";
    return text;
}

}  // namespace halvex
