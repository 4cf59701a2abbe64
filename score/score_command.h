#pragma once
// "halvex --score TRUTH.csv RESULT.csv [--all-frames]": prints the tracking
// scores of a result (a batch run's CSV) against the clip generator's truth.
#include <string>
#include <vector>

#include "score/tracking_scores.h"

namespace halvex {

// The report, one "name value" pair per line.
std::string formatScores(const TrackingScores& scores);

// args: the words after the program name (a leading "--score" is skipped).
// Exit status: 0 done, 1 an input could not be read, 2 usage error.
int runScoreCommand(const std::vector<std::string>& args);

}  // namespace halvex
