#pragma once
// A whole video tracked without a window: the engine runs every frame once,
// exactly as the window would with the same settings, and the tracks go to
// the track log (and optionally a CSV and a snapshot).
#include <string>
#include <vector>

#include "batch/batch_options.h"
#include "stats/run_facts.h"

namespace halvex {

// Exit statuses besides the file source's results 1 to 4 and 11 to 13.
constexpr int kBatchDone = 0;
constexpr int kBatchUsage = 2;
constexpr int kBatchOutputFailed = 5;     // the run finished but an output could not be written
constexpr int kBatchSomeFilesFailed = 6;  // many files: at least one of them failed

// Runs the batch; progress and messages on standard error, the summary on
// standard output. Returns the exit status. `facts`, when given, receives
// the frame count and rate the statistics of the run need.
int runBatch(const BatchOptions& options, RunFacts* facts = nullptr);

// "halvex --batch FILE.avi [options]": args are the words after the program
// name (a leading "--batch" is skipped). Returns the exit status.
int runBatchCommand(const std::vector<std::string>& args);

}  // namespace halvex
