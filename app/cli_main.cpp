// Entry of the program. Runs without a window that draw nothing (--batch,
// --score, --aggregate) are served here, by a program that loads neither the
// window toolkit nor the camera and picture libraries: on a short recording
// their loading alone took a third of the run. Everything else (the window,
// the automation server, runs that draw plots, and runs over many files,
// whose runs draw plots) is the full program beside this one, which takes
// over this process with the same arguments.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "score/score_command.h"
#include "stats/run_table.h"

namespace {

bool servedHere(const std::vector<std::string>& args) {
    if (args.empty()) return false;
    const std::string& mode = args.front();
    if (mode == "--score" || mode == "--aggregate") return true;
    if (mode != "--batch") return false;
    const auto has = [&](const char* option) {
        return std::find(args.begin(), args.end(), option) != args.end();
    };
    return !has("--plots") && !has("--results");
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (servedHere(args)) {
        if (args.front() == "--batch") return halvex::runBatchCommand(args);
        if (args.front() == "--score") return halvex::runScoreCommand(args);
        return halvex::runAggregateCommand(args);
    }
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) self = std::filesystem::absolute(argv[0], ec);
    const std::string full = (self.parent_path() / "halvex-window").string();
    // The full program names this one wherever it tells others how to
    // start Halvex (the automation server's activation file).
    setenv("HALVEX_PROGRAM", self.c_str(), 1);
    execv(full.c_str(), argv);
    std::cerr << "halvex: cannot start " << full << ": " << std::strerror(errno) << '\n';
    return 1;
}
