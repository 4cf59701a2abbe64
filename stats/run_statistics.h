#pragma once
// The statistics of a finished run, made from the CSV the run wrote: the
// per-track summary, the ensemble MSD and its power law, the plots and the
// run's row of the table of runs.
#include <string>

#include "base/status.h"
#include "stats/run_facts.h"
#include "stats/run_table.h"
#include "stats/stats_options.h"

namespace halvex {

// Writes what `options` asks for and fills `row` (status "ok"). `report`
// receives the lines for the run's summary (the fit among them).
Status writeRunStatistics(const std::string& csvPath, const std::string& video, const RunFacts& facts,
                          const StatsOptions& options, RunRow& row, std::string& report);

}  // namespace halvex
