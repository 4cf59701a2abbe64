#pragma once
// The extension of a file name, by which inputs and outputs are told apart.
#include <string>

namespace halvex {

// What follows the last dot of the path's last component, in lower case and
// without the dot; empty when that component has no dot.
std::string lowerExtension(const std::string& path);

}  // namespace halvex
