// halvex-batch --batch FILE.avi [options] | --score TRUTH.csv RESULT.csv
// The window-free commands of halvex as a program of their own.
#include <iostream>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "score/score_command.h"
#include "stats/run_table.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args.front() == "--batch") return halvex::runBatchCommand(args);
    if (!args.empty() && args.front() == "--score") return halvex::runScoreCommand(args);
    if (!args.empty() && args.front() == "--aggregate") return halvex::runAggregateCommand(args);
    std::cerr << "usage: halvex-batch --batch INPUT [options] | --score TRUTH.csv RESULT.csv\n";
    return 2;
}
