/*
 * Sorts the arguments into a CommandLine in one pass and holds the usage text. Nothing is printed
 * or opened here: the outcome is left in the fields for the caller to act on.
 */
#include "app/command_line.h"

namespace halvex {

const char* const kUsageText =
    "Usage: halvex [INPUT]\n"
    "       halvex --batch INPUT [--log PATH] [--csv PATH] [--snapshot PNG]\n"
    "              [--threshold 0..255] [--sampling 1..22] [--white]\n"
    "              [--mask circle|square] [--centre X,Y] [--outer N] [--inner N] [--no-inner]\n"
    "              [--fps N]\n"
    "              [--summary CSV] [--msd CSV] [--plots DIR] [--run-row CSV]\n"
    "              [--pixel-size UM] [--min-length N] [--max-lag N]\n"
    "              [--mode window|analysis] [--threshold auto|GREY] [--min-area N]\n"
    "              [--max-area N] [--search-range PX] [--memory 0..100]\n"
    "              [--predict|--no-predict] [--spot-sigma PX]\n"
    "       halvex --batch FILE... --results DIR [-j N] [options]\n"
    "       halvex --aggregate RUNS.csv ROW.csv...\n"
    "       halvex --score TRUTH.csv RESULT.csv [--all-frames]\n"
    "Follows small moving particles through video or a live camera.\n"
    "\n"
    "  INPUT         a video (AVI, MP4, MOV, MKV, ...), a multi-page TIFF, or a\n"
    "                folder or pattern (img%05d.png) of PNG/TIFF/JPEG pictures;\n"
    "                opened and played in the window\n"
    "  --batch       track every frame of the input without a window\n"
    "  --mode        window: the window's rules (the default); analysis: every\n"
    "                particle of the picture, sub-pixel, linked across gaps, with\n"
    "                the threshold and the search range read from the file\n"
    "  --fps N       the input's frame rate for times (TIFF and pictures have none)\n"
    "  --score       score a result CSV against a ground truth CSV\n"
    "  --results     track many files in parallel, every output and runs.csv in DIR\n"
    "  --aggregate   join one-row tables of runs into one\n"
    "  --help        show this text\n"
    "  --version     show the version\n";

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    // The loop runs on after an error, so a later one replaces it: "--foo a b" ends with "more
    // than one file given", and file stays "a".
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            line.help = true;
        } else if (arg == "--version") {
            line.version = true;
        } else if (arg.rfind("--", 0) == 0) {
            // Finding "--" at position 0 makes this a prefix test. The windowless modes land here
            // as well when they are not the first argument, since runWindowlessMode looks only
            // there.
            line.error = "unknown option " + arg;
        } else if (line.file.empty()) {
            // A single dash does not mark an option, so "-x" is taken as a file name. An empty
            // argument leaves file empty, and the next one can still fill it.
            line.file = arg;
        } else {
            line.error = "more than one file given";
        }
    }
    return line;
}

}  // namespace halvex
