#pragma once
// Many files at once: "halvex --batch A B C ... --results DIR [-j N]".
// Each file runs in a child process of its own (so a file that brings its
// process down takes nothing else with it), at most N at a time (default:
// one per core). Each file's outputs land in DIR:
//   <name>.csv, <name>.summary.csv, <name>.msd.csv, <name>.log.txt,
//   <name>/ (plots), <name>.messages.txt (what the run printed)
// and DIR/runs.csv holds one row per file in the order given, a failed file
// with its reason in the status column.
#include <string>
#include <vector>

#include "batch/batch_options.h"

namespace halvex {

// Returns kBatchDone when every file succeeded, kBatchSomeFilesFailed when
// any failed, kBatchUsage when the run could not start.
int runManyFiles(const ParsedBatchOptions& parsed, const std::vector<std::string>& words);

// The program each file runs in; by default this very program.
void setWorkerProgram(const std::string& path);

}  // namespace halvex
