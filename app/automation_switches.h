#pragma once
// The switches with which an automation client starts the program. The
// bus-activation file runs "halvex -Automation"; "Embedding" is accepted as
// well so that both traditional server switches behave alike.
#include <functional>
#include <string>
#include <vector>

namespace halvex {

enum class ClientSwitch { None, Embedding, Automation };

struct SwitchScan {
    ClientSwitch found = ClientSwitch::None;
    std::vector<std::string> args;  // the arguments with the switch taken out
};

// Looks for "-" or "/" directly followed by "Embedding" (first) and, only when
// that is absent, by "Automation": exact case, as a prefix, anywhere in an
// argument. The first occurrence is removed, "-"/"/" and name together, and
// whatever followed stays; an argument left empty is dropped. An argument that
// names an existing file is never searched, so a path such as
// "/data/Automation/clip.avi" of a real file opens that file instead.
SwitchScan takeClientSwitch(std::vector<std::string> args,
                            const std::function<bool(const std::string&)>& namesExistingFile);

// The same with the file system asked whether an argument names a file.
SwitchScan takeClientSwitch(std::vector<std::string> args);

}  // namespace halvex
