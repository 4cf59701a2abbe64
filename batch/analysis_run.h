#pragma once
// A batch run in analysis mode: every particle of the whole picture (or of
// the mask) at the source's own resolution, with sub-pixel centres, linked
// into tracks across every frame.
#include "batch/batch_options.h"
#include "stats/run_facts.h"

namespace halvex {

// Runs the analysis; progress and messages on standard error, the summary
// on standard output. Returns the exit status (those of batch_run.h).
int runAnalysis(const BatchOptions& options, RunFacts* facts = nullptr);

}  // namespace halvex
