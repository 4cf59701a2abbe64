#pragma once
// File helpers of a batch run: checking output paths before the run and the
// default log folder.
#include <string>

#include "base/status.h"

namespace halvex {

// Ok when a file can be written at `path` (an existing writable file, or a
// new file in an existing writable folder); otherwise the failure says why.
// Creates nothing.
Status checkWritable(const std::string& path);

// True when the two paths name the same file (existing or not).
bool samePath(const std::string& a, const std::string& b);

}  // namespace halvex
