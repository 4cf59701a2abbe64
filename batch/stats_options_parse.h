#pragma once
// The command-line options of a run's statistics and of many-file runs,
// read by parseBatchOptions.
#include <string>

#include "batch/batch_options.h"

namespace halvex {

bool statsOptionTakesValue(const std::string& arg);
// True when `arg` is one of these options (with `error` set for a bad value).
bool parseStatsOption(const std::string& arg, const std::string& value, BatchOptions& o, std::string& error);
// Checks the options together once the line is read; empty when they agree.
std::string checkStatsOptions(const BatchOptions& o);

}  // namespace halvex
