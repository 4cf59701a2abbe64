#pragma once
// The realistic mode of halvex-make-clip: its command line and help text.
#include <string>
#include <vector>

#include "base/status.h"
#include "tools/realistic_clip.h"
#include "tools/realistic_clip_writer.h"

namespace halvex {

struct RealisticRequest {
    RealisticOptions options;
    ClipOutputSettings output;
    std::string clipPath;
    std::string truthPath;
    bool help = false;
};

// True when the arguments ask for the realistic mode (--realistic, --preset
// or --help); the other command lines keep the classic ring clip.
bool wantsRealisticMode(const std::vector<std::string>& args);

// Reads the arguments (without the program name). A preset is applied first,
// whatever its place, and the other options change it. Failures carry exit
// status 2 and name the bad argument.
Status parseRealisticArguments(const std::vector<std::string>& args, RealisticRequest& out);

// The help text of the whole program.
std::string makeClipHelp();

}  // namespace halvex
