#pragma once
// Named sets of clip options for the kinds of recording the trackers are
// measured on.
#include <string>
#include <vector>

#include "tools/realistic_clip.h"
#include "tools/realistic_clip_writer.h"

namespace halvex {

struct RealisticPreset {
    const char* name;
    const char* description;  // one line for the help text
    RealisticOptions options;
    ClipOutputSettings output;
    const char* extension;  // the file kind it is meant for
};

const std::vector<RealisticPreset>& realisticPresets();
// Null when no preset has this name.
const RealisticPreset* findRealisticPreset(const std::string& name);

}  // namespace halvex
