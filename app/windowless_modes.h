#pragma once
// The modes that run without a window: --batch, --score and --aggregate,
// named by the first argument.
#include <optional>
#include <string>
#include <vector>

namespace halvex {

// The mode's exit status, or nothing when `args` name no such mode.
std::optional<int> runWindowlessMode(const std::vector<std::string>& args);

}  // namespace halvex
