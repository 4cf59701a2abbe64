/*
 * Dispatches on the first argument alone and passes on the whole list, mode name included.
 */
#include "app/windowless_modes.h"

#include "batch/batch_run.h"
#include "score/score_command.h"
#include "stats/run_table.h"

namespace halvex {

std::optional<int> runWindowlessMode(const std::vector<std::string>& args) {
    // Must come first: front() is undefined on an empty vector.
    if (args.empty()) return std::nullopt;
    if (args.front() == "--batch") return runBatchCommand(args);
    if (args.front() == "--score") return runScoreCommand(args);
    if (args.front() == "--aggregate") return runAggregateCommand(args);
    return std::nullopt;
}

}  // namespace halvex
