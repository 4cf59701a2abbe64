#pragma once
// A batch run followed by its statistics (per-track summary, ensemble MSD,
// plots, the run's row), made from the CSV the run writes. Without --csv the
// CSV goes to a temporary file beside the first statistics output and is
// removed afterwards.
#include "batch/batch_options.h"

namespace halvex {

// Returns the exit status (kBatchOutputFailed when the statistics could
// not be written).
int runBatchWithStatistics(const BatchOptions& options);

}  // namespace halvex
