#pragma once
// What the command line asks for.
#include <string>
#include <vector>

namespace halvex {

struct CommandLine {
    bool help = false;
    bool version = false;
    std::string file;   // an AVI file to open and play
    std::string error;  // a usage error, empty when fine
};

CommandLine parseCommandLine(const std::vector<std::string>& args);
extern const char* const kUsageText;

}  // namespace halvex
